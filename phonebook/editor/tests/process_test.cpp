// The real bookmanager program against other processes: one editor at a time, the lock against
// the phone book dialogs of another program, the book choice refused while the editor runs, and a
// book named on the command line that cannot be opened.
#include "phonebook/dialogs/phone_book_lock.h"
#include "phonebook/editor/startup.h"
#include "platform/endpoint.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/tests/support/test_support.h"
#include "sample/sample_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <csignal>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Waits up to 10 s for what must come true.
template <typename F>
bool WaitFor(F&& done)
{
    for (int i = 0; i < 500; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return done();
}

class EditorProcesses : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        ASSERT_TRUE(RegisterServerLibraries(std::array{"booktool.dll"}).empty());
        std::string error;
        ASSERT_TRUE(WriteSamplePhoneBook(error)) << error;
    }
    std::optional<platform::StartedProgram> StartEditor()
    {
        return platform::startProgram(qelta::test::helperProgram("bookmanager"), {SamplePhoneBookPath()});
    }
    static bool EditorRuns() { return platform::findEndpointByClass(kPhoneBookEditorClass) != 0; }
    static void Stop(const platform::StartedProgram& program)
    {
        ::kill(program.pid, SIGTERM);
        platform::waitProgram(program);
    }

    qelta::test::ScopedStateRoot root;
};

} // namespace

TEST_F(EditorProcesses, ASecondEditorEndsAndTheFirstIsAskedToComeForward)
{
    // This process stands for the first editor: the real program posts it the front request.
    auto first = platform::Endpoint::create(kPhoneBookEditorClass, kEditorEndpointTitle);
    ASSERT_TRUE(first);
    const auto second = StartEditor();
    ASSERT_TRUE(second);
    EXPECT_EQ(platform::waitProgram(*second), kExitOk);
    platform::PostedMessage message;
    ASSERT_TRUE(first->receive(message, 5000));
    EXPECT_EQ(message.message, platform::registerMessage(kEditorFrontMessage));
    first.reset();

    // Two real editors: the second ends at once, the first keeps running.
    const auto editor = StartEditor();
    ASSERT_TRUE(editor);
    ASSERT_TRUE(WaitFor(EditorRuns));
    const auto again = StartEditor();
    ASSERT_TRUE(again);
    EXPECT_EQ(platform::waitProgram(*again), kExitOk);
    EXPECT_TRUE(EditorRuns());
    // While it runs, the book choice's lock is busy (PB2APISelectPhoneBook with check busy 1
    // refuses); once it has ended, it is free.
    EXPECT_TRUE(CPhoneBookLock(true).Busy());
    Stop(*editor);
    EXPECT_FALSE(CPhoneBookLock(true).Busy());
}

TEST_F(EditorProcesses, NoEditorWhileAnotherProgramShowsAPhoneBookDialog)
{
    const std::string ready = root.path() + "/dialogs-ready";
    const auto dialogs = platform::startProgram(qelta::test::helperProgram("bookpicker_lock_worker"),
                                                {"hold", kPhoneBookDialogsClass, "", ready});
    ASSERT_TRUE(dialogs);
    ASSERT_TRUE(WaitFor([&] { return platform::pathExists(ready); }));
    // The editor shows its lock message (which nobody answers here) and never takes its endpoint.
    const auto editor = StartEditor();
    ASSERT_TRUE(editor);
    std::this_thread::sleep_for(1500ms);
    EXPECT_FALSE(EditorRuns());
    Stop(*editor);
    Stop(*dialogs);
}

TEST_F(EditorProcesses, ABookPathThatCannotBeOpenedIsNamedWithTheReason)
{
    // The test driver answers the program's boxes and reports their texts.
    const std::string report = root.path() + "/report";
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string sanitizer = asan ? asan : "";
    ::setenv("ASAN_OPTIONS", (sanitizer + ":verify_asan_link_order=0").c_str(), 1);
    ::setenv("QELTA_WIZARD_DRIVER", "boxes", 1);
    ::setenv("QELTA_WIZARD_DRIVER_REPORT", report.c_str(), 1);
    ::setenv("LD_PRELOAD", WIZARD_DRIVER, 1);
    const auto run = [&](const std::string& path) {
        const int code = platform::runProgram(qelta::test::helperProgram("bookmanager"), {path});
        const std::string text = qelta::test::readTextFile(report);
        platform::removeFile(report);
        return std::pair(code, text.substr(0, text.find('\n')));
    };
    const std::string missing = root.path() + "/Office.xml", latin1 = root.path() + "/B\xFCro.xml";
    const auto gone = run(missing);
    const auto named = run(latin1);
    ASSERT_TRUE(platform::createDirectories(root.path() + "/Folder.xml"));
    const auto folder = run(root.path() + "/Folder.xml");
    for (const char* variable : {"LD_PRELOAD", "QELTA_WIZARD_DRIVER", "QELTA_WIZARD_DRIVER_REPORT"})
        ::unsetenv(variable);
    asan ? ::setenv("ASAN_OPTIONS", sanitizer.c_str(), 1) : ::unsetenv("ASAN_OPTIONS");
    EXPECT_EQ(gone, std::pair(int(kExitRefused), "box The phone book " + missing
                                                  + " cannot be opened: No such file or directory."));
    EXPECT_EQ(named, std::pair(int(kExitRefused), "box The phone book \"" + root.path()
                                                   + "/B\\xFCro.xml\" cannot be opened: No such file or directory."));
    EXPECT_EQ(folder, std::pair(int(kExitRefused), "box The phone book " + root.path()
                                                    + "/Folder.xml cannot be opened: Is a directory."));
    EXPECT_FALSE(EditorRuns());

    // The same Latin-1 name, there: the editor opens it.
    ASSERT_TRUE(platform::copyFileAtomic(SamplePhoneBookPath(), latin1));
    const auto editor = platform::startProgram(qelta::test::helperProgram("bookmanager"), {latin1});
    ASSERT_TRUE(editor);
    EXPECT_TRUE(WaitFor(EditorRuns));
    Stop(*editor);
}
