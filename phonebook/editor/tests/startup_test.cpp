// The editor's start-up decisions over real endpoints in a private state root.
#include "common/resource_locale.h"
#include "phonebook/dialogs/phone_book_lock.h"
#include "phonebook/editor/startup.h"
#include "phonebook/editor/tests/support/fake_book.h"
#include "platform/endpoint.h"
#include "platform/registry.h"
#include "platform/tests/support/test_support.h"

#include <gtest/gtest.h>

using qelta::test::QueuedPrompter;
using qelta::test::ScriptedBookDialogs;

namespace {

// Records the frame made and checks that the editor's endpoint is held while it runs.
class RecordingHost : public IEditorHost {
public:
    // Stays "none" unless CreateFrame is called, so the check below can tell a run that made no
    // frame from one that made a frame for another path.
    std::string frame = "none";
    // Set only by Run; the loop expects it true exactly in the rows whose frame flag is set.
    bool ran = false;
    void CreateFrame(const std::string& path) override { frame = path; }
    int Run(platform::Endpoint& endpoint) override
    {
        ran = true;
        // The endpoint handed in must be the one the class lookup finds, so the editor holds its
        // registered endpoint for the whole of Run.
        EXPECT_EQ(platform::findEndpointByClass(kPhoneBookEditorClass), endpoint.handle());
        return 0;
    }
};

} // namespace

TEST(EditorStartup, EndsOrOpensAsTheDecisionsSay)
{
    // One row per start-up situation: the fields up to locale set the scene, and exit, frame,
    // shown and dialogCalls say what must follow.
    struct Case {
        const char* what;
        const char* held;   // the class of an endpoint held meanwhile, or null
        bool pathArgument;  // a book named on the command line
        bool pathExists;
        int choice;         // the book choice's answer
        const char* locale; // the override key's value, or null
        int exit;
        bool frame;
        std::vector<std::string> shown;
        std::vector<std::string> dialogCalls;
        // Latin-1 rows override this with a non-ASCII name, and the expected text shows that byte
        // escaped and the path quoted.
        const char* file = "Office.xml"; // the book's file name, as bytes
    };
    // Compared byte for byte with what the prompter shows, the double space included.
    const std::string locked = "Phone Book Editor: The phone book was locked.  You can open phonebook after it was closed.";
    // "LANGID 0" differs from "dialogs held" only by the locale override, yet expects no shown
    // text while the other expects the locked message.
    const Case cases[] = {
        {"dialogs held", kPhoneBookDialogsClass, true, true, 1, nullptr, kExitRefused, false, {locked}, {}},
        {"editor held", kPhoneBookEditorClass, true, true, 1, nullptr, kExitOk, false, {}, {}},
        {"missing path", nullptr, true, false, 1, nullptr, kExitRefused, false,
         {"Phone Book Editor: The phone book <book> cannot be opened: No such file or directory."}, {}},
        {"missing Latin-1 path", nullptr, true, false, 1, nullptr, kExitRefused, false,
         {"Phone Book Editor: The phone book \"<folder>/B\\xFCro.xml\" cannot be opened: No such file or directory."},
         {}, "B\xFCro.xml"},
        {"path given", nullptr, true, true, 1, nullptr, 0, true, {}, {}},
        {"Latin-1 path given", nullptr, true, true, 1, nullptr, 0, true, {}, {}, "B\xFCro.xml"},
        {"choice cancelled", nullptr, false, false, 2, nullptr, kExitRefused, false, {}, {"SelectPhoneBook(1,1)"}},
        {"choice refused", nullptr, false, false, 0, nullptr, kExitRefused, false, {}, {"SelectPhoneBook(1,1)"}},
        {"book chosen", nullptr, false, false, 1, nullptr, 0, true, {}, {"SelectPhoneBook(1,1)"}},
        {"LANGID 0", kPhoneBookDialogsClass, true, true, 1, "10000", kExitRefused, false, {}, {}},
    };
    for (const Case& c : cases) {
        // A fresh root each row, so files written for one row are not seen by the next.
        qelta::test::ScopedStateRoot root;
        const std::string book = root.path() + "/" + c.file;
        // Rows without a file give the "No such file or directory" reason in their expected text.
        if (c.pathExists)
            qelta::test::writeTextFile(book, "<x/>");
        if (c.locale) {
            platform::RegistryKey key;
            ASSERT_EQ(platform::RegistryKey::create(platform::Hive::LocalMachine, CSDLocale::kOverrideKey, key),
                      platform::RegStatus::Ok);
            // Writes the override key's value with the empty name.
            ASSERT_EQ(key.set("", platform::RegValue::string(c.locale)), platform::RegStatus::Ok);
        }
        // Destroyed at the end of each iteration, so a held class never carries over to the next
        // row.
        std::unique_ptr<platform::Endpoint> held;
        if (c.held)
            held = platform::Endpoint::create(c.held, "");
        QueuedPrompter prompter;
        ScriptedBookDialogs dialogs;
        // 1 picks the book, 0 and 2 end in kExitRefused, as the rows show.
        dialogs.answer = c.choice;
        dialogs.path = book;
        dialogs.name = "Office";
        RecordingHost host;
        std::vector<std::string> args;
        // With no argument the run turns to the book choice, and those rows expect the single call
        // "SelectPhoneBook(1,1)".
        if (c.pathArgument)
            args.push_back(book);
        EXPECT_EQ(RunBookManager(args, prompter, dialogs, host), c.exit) << c.what;
        EXPECT_EQ(host.ran, c.frame) << c.what;
        EXPECT_EQ(host.frame, c.frame ? book : "none") << c.what;
        std::vector<std::string> shown = c.shown;
        // Replaces the first occurrence of each mark, so "<book>" becomes root/Office.xml in the
        // missing path row.
        for (std::string& text : shown)
            for (const auto& [mark, value] : {std::pair<std::string, std::string>{"<book>", book}, {"<folder>", root.path()}})
                if (const size_t at = text.find(mark); at != std::string::npos)
                    text.replace(at, mark.size(), value);
        EXPECT_EQ(prompter.shown, shown) << c.what;
        EXPECT_EQ(dialogs.calls, c.dialogCalls) << c.what;
        // The running editor hears the second one's front request.
        if (held && std::string(c.held) == kPhoneBookEditorClass) {
            platform::PostedMessage message;
            // Waits up to 1000 ms for the front request the refused second start posts.
            ASSERT_TRUE(held->receive(message, 1000)) << c.what;
            EXPECT_EQ(message.message, platform::registerMessage(kEditorFrontMessage)) << c.what;
        }
        // Only an endpoint held by the test itself may remain, so the run's own editor endpoint
        // must be released when RunBookManager returns.
        EXPECT_EQ(platform::findEndpointByClass(kPhoneBookEditorClass) != 0,
                  held && std::string(c.held) == kPhoneBookEditorClass)
            << c.what << ": the endpoint outlives the run";
    }
}
