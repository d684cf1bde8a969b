// Choosing, creating and deleting phone books, naming folders, and the exports' bounded copy.
#include "common/data_folders.h"
#include "common/registry_helper.h"
#include "phonebook/dialogs/book_choice_logic.h"
#include "platform/files.h"
#include "platform/tests/support/test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/mount.h>
#include <sys/resource.h>
#include <string>
#include <vector>

using qelta::test::writeTextFile;

namespace {

// Test double for the dialogs' notifier: it records each warning and each yes/no question as a
// pair of text id and caption, in the order they come. `AskYesNo` answers from `answers`, front
// first. A question with no answer queued fails the test and is answered no.
class ScriptedNotifier : public IMessageNotifier {
public:
    void Notify(void*, int textId, const std::string& caption, unsigned icon) override
    {
        // Every message in these tests must carry the warning icon.
        EXPECT_EQ(icon, kIconWarning);
        messages.push_back({textId, caption});
    }
    void NotifyWithReason(void* owner, int textId, const std::string& reason, const std::string& caption,
                          unsigned icon) override
    {
        // Goes through `Notify`, so `messages` keeps warnings of both kinds in one order, while
        // `reasons` holds only the texts passed with a reason.
        Notify(owner, textId, caption, icon);
        reasons.push_back(reason);
    }
    bool AskYesNo(void*, int textId, const std::string& caption) override
    {
        EXPECT_FALSE(answers.empty()) << "unexpected question " << textId;
        questions.push_back({textId, caption});
        // An empty queue gives false, so a stray question is refused rather than reading past the
        // end.
        const bool yes = !answers.empty() && answers.front();
        if (!answers.empty())
            answers.erase(answers.begin());
        return yes;
    }
    // `messages` and `questions` are compared whole against expected lists, so their order
    // matters.
    std::vector<std::pair<int, std::string>> messages, questions;
    std::vector<std::string> reasons;
    std::vector<bool> answers;
};

// Reduces rows to their names so a listing's order can be compared as one vector.
std::vector<std::string> namesOf(const std::vector<BookRow>& rows)
{
    std::vector<std::string> out;
    for (const BookRow& r : rows)
        out.push_back(r.name);
    return out;
}

} // namespace

TEST(SelectPhoneBook, ListChooseCreateAndDelete)
{
    qelta::test::ScopedStateRoot root;
    const std::string directory = GetPhoneBookDirectory();
    ScriptedNotifier notifier;
    // The date formatter turns a time t into "t" followed by its digits, so a row's date can be
    // checked exactly. The last argument allows deleting; `noDelete` below passes false.
    CSelectPhoneBookLogic logic(notifier, "Select Phone Book", [](std::time_t t) { return "t" + std::to_string(t); }, true);
    // Nothing listed yet: OK tells the user to choose.
    logic.SetRows(logic.ListBooks());
    EXPECT_TRUE(logic.Rows().empty());
    // With no rows there is nothing to take: this posts the first `IDS_NO_BOOK_SELECTED` of the
    // expected list.
    EXPECT_FALSE(logic.Accept(nullptr));

    ASSERT_TRUE(AcceptNewPhoneBook(notifier, "Select Phone Book", "Office"));
    ASSERT_TRUE(AcceptNewPhoneBook(notifier, "Select Phone Book", "beta"));
    // An empty name posts `IDS_NO_BOOK_NAME`. "Office" posts `IDS_BOOK_EXISTS`, and so do "a/b"
    // and "notes" in the expected list below.
    EXPECT_FALSE(AcceptNewPhoneBook(notifier, "Select Phone Book", ""));
    EXPECT_FALSE(AcceptNewPhoneBook(notifier, "Select Phone Book", "Office"));
    EXPECT_FALSE(AcceptNewPhoneBook(notifier, "Select Phone Book", "a/b"));
    writeTextFile(directory + "/notes.xml", "<notes/>");
    EXPECT_FALSE(AcceptNewPhoneBook(notifier, "Select Phone Book", "notes"));
    // The refused name must leave the existing file with that name unchanged.
    EXPECT_EQ(qelta::test::readTextFile(directory + "/notes.xml"), "<notes/>");
    CPickerPhoneBook searcher;
    ASSERT_EQ(searcher.Initiate(directory + "/Office.xml", 0), 1);
    ASSERT_TRUE(searcher.QueryRecords(kRootFolderId, "", PB_MASK_FAX)); // writes "#search.xml"

    std::vector<int> percents;
    // The listing must show only beta and Office: neither notes.xml nor the file the search wrote
    // is taken as a book. With two books, progress is reported as 0, then 50, then 100.
    logic.SetRows(logic.ListBooks([&](int p) { percents.push_back(p); }));
    EXPECT_EQ(namesOf(logic.Rows()), (std::vector<std::string>{"beta", "Office"}));
    EXPECT_EQ(percents, (std::vector<int>{0, 50, 100}));
    // A row's date is the file's modification time cut to whole seconds (nanoseconds divided by
    // 10^9), passed through the formatter.
    EXPECT_EQ(logic.Rows()[1].date,
              "t" + std::to_string(platform::fileStamp(directory + "/Office.xml").modifiedNs / 1000000000LL));
    logic.Sort(0); // same column: ascending
    EXPECT_EQ(namesOf(logic.Rows()), (std::vector<std::string>{"beta", "Office"}));
    logic.Sort(0);
    // A second Sort on the same column reverses the order, so Office now comes first.
    EXPECT_EQ(namesOf(logic.Rows()), (std::vector<std::string>{"Office", "beta"}));

    // A book just made becomes the choice by its path, and OK takes it.
    CSelectPhoneBookLogic fresh(notifier, "Select Phone Book", {}, true);
    fresh.SetRows(fresh.ListBooks());
    // `SelectPath` gives the row index of a listed path, or nullopt for a path not listed.
    EXPECT_EQ(fresh.SelectPath(directory + "/none.xml"), std::nullopt);
    EXPECT_EQ(fresh.SelectPath(directory + "/Office.xml"), std::optional<size_t>(1));
    EXPECT_EQ(fresh.BookName(), "Office");
    EXPECT_TRUE(fresh.Accept(nullptr));

    // OK without a choice takes the selected row but still asks for a choice first.
    const size_t selected = 0;
    // Row 0 of the reversed list is Office: it becomes the choice, but this first OK still returns
    // false and posts the sixth message, `IDS_NO_BOOK_SELECTED`.
    EXPECT_FALSE(logic.Accept(&selected));
    EXPECT_EQ(logic.BookName(), "Office");
    EXPECT_EQ(logic.BookPath(), directory + "/Office.xml");
    EXPECT_TRUE(logic.Accept(nullptr));

    // Six warnings in call order: one from each refused step above.
    const std::vector<std::pair<int, std::string>> expected = {
        {IDS_NO_BOOK_SELECTED, "Select Phone Book"}, {IDS_NO_BOOK_NAME, "Select Phone Book"},
        {IDS_BOOK_EXISTS, "Select Phone Book"},      {IDS_BOOK_EXISTS, "Select Phone Book"},
        {IDS_BOOK_EXISTS, "Select Phone Book"},      {IDS_NO_BOOK_SELECTED, "Select Phone Book"}};
    EXPECT_EQ(notifier.messages, expected);

    // Delete asks; No keeps the book, Yes deletes it and clears the choice.
    notifier.answers = {false, true};
    // The first queued answer is No, so the file must still exist.
    EXPECT_FALSE(logic.Delete());
    EXPECT_TRUE(platform::pathExists(directory + "/Office.xml"));
    EXPECT_TRUE(logic.Delete());
    EXPECT_FALSE(platform::pathExists(directory + "/Office.xml"));
    EXPECT_EQ(logic.BookPath(), "");
    EXPECT_EQ(notifier.questions.size(), 2u);
    EXPECT_EQ(notifier.questions[0], (std::pair<int, std::string>{IDS_DELETE_BOOK, "Select Phone Book"}));
    // With the choice cleared, no answer is queued; a question here would fail the test in
    // `AskYesNo`.
    EXPECT_FALSE(logic.Delete()) << "nothing chosen: no question";

    CSelectPhoneBookLogic noDelete(notifier, "Select Phone Book", {}, false);
    noDelete.SetRows(noDelete.ListBooks());
    noDelete.Select(0);
    // Deleting is off for this instance: `Delete` returns false without asking, and beta.xml
    // stays.
    EXPECT_FALSE(noDelete.CanDelete());
    EXPECT_FALSE(noDelete.Delete());
    EXPECT_TRUE(platform::pathExists(directory + "/beta.xml"));

    // A phone book folder that takes no file: the warning says so and why, not that the book exists.
    notifier.messages.clear();
    // A regular file named "plain" makes "plain/books" impossible as a directory; the registry
    // value points the phone book directory there.
    writeTextFile(root.path() + "/plain", "");
    const std::string unusable = root.path() + "/plain/books";
    CRegistryHelper(HKEY_CURRENT_USER, kProductKeyPrefix).WriteString(kProductSubkey, "PhonebookDirectory", unusable);
    EXPECT_FALSE(AcceptNewPhoneBook(notifier, "Select Phone Book", "Home"));
    EXPECT_EQ(notifier.messages, (std::vector<std::pair<int, std::string>>{{IDS_BOOK_NOT_MADE, "Select Phone Book"}}));
    // The reason is the path, ": ", then the system's error text.
    EXPECT_EQ(notifier.reasons, std::vector<std::string>{unusable + ": Not a directory"});

    // A phone book folder on a full disk: the book cannot be made there, and the system says why.
    // A small file system of its own where the test may mount one; else writes fail by a file
    // size limit, as on a full disk, with the system's word for that.
    notifier.messages.clear();
    notifier.reasons.clear();
    const std::string full = root.path() + "/full";
    ASSERT_TRUE(platform::createDirectories(full));
    // Mounting needs privileges; when it fails, the file size limit below stands in for a full
    // disk.
    const bool mounted = ::mount("tmpfs", full.c_str(), "tmpfs", 0, "size=4k") == 0;
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // With SIGXFSZ ignored, a write over RLIMIT_FSIZE fails with an error instead of ending the
    // test process.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    if (mounted) {
        // Filled to its last block.
        std::string filler(4096, 'x');
        // Tries 4096 bytes and drops 512 per failure until a write succeeds or the filler is
        // empty, so the small file system is left with no room for a book.
        while (!filler.empty() && !platform::writeFileAtomic(full + "/filler", filler))
            filler.resize(filler.size() - 512);
    } else {
        struct rlimit limited = saved;
        // A soft limit of zero makes every write of data fail with "File too large".
        limited.rlim_cur = 0;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    }
    CRegistryHelper(HKEY_CURRENT_USER, kProductKeyPrefix).WriteString(kProductSubkey, "PhonebookDirectory", full);
    const bool made = AcceptNewPhoneBook(notifier, "Select Phone Book", "Home");
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    // Checked before unmounting, since the file would lie on the mounted file system.
    const bool left = platform::pathExists(full + "/Home.xml");
    if (mounted)
        ::umount(full.c_str());
    EXPECT_FALSE(made);
    EXPECT_FALSE(left);
    EXPECT_EQ(notifier.messages,
              (std::vector<std::pair<int, std::string>>{{IDS_BOOK_FILE_NOT_MADE, "Select Phone Book"}}));
    EXPECT_EQ(notifier.reasons, std::vector<std::string>{full + "/Home.xml: "
                                                         + (mounted ? "No space left on device" : "File too large")});
}

// With a book given, a name that is already a folder is refused. "work" passes although "Work"
// exists, so the comparison is case-sensitive. Without a book, only an empty name is refused.
// Three warnings come in all.
TEST(FolderName, EmptyAndExistingNamesAreRefused)
{
    qelta::test::ScopedStateRoot root;
    ScriptedNotifier notifier;
    CPickerPhoneBook book;
    ASSERT_EQ(book.CreatePhoneBook("Office"), 1);
    int32_t id = 0;
    ASSERT_EQ(book.CreateNewFolder("Work", id), 1);
    EXPECT_FALSE(AcceptFolderName(notifier, "Create a New Folder", "", &book));
    EXPECT_FALSE(AcceptFolderName(notifier, "Create a New Folder", "Work", &book));
    EXPECT_TRUE(AcceptFolderName(notifier, "Create a New Folder", "work", &book));
    EXPECT_TRUE(AcceptFolderName(notifier, "Create a New Folder", "Work", nullptr)) << "no book: only the name";
    EXPECT_FALSE(AcceptFolderName(notifier, "Create a New Folder", "", nullptr));
    EXPECT_EQ(notifier.messages, (std::vector<std::pair<int, std::string>>{{IDS_NO_FOLDER_NAME, "Create a New Folder"},
                                                                           {IDS_FOLDER_EXISTS, "Create a New Folder"},
                                                                           {IDS_NO_FOLDER_NAME, "Create a New Folder"}}));
}

// `CopyBounded` copies at most size minus reserve bytes, cuts back to a whole UTF-8 character,
// ends with a zero and returns the bytes copied. For example, {5,1,"Café!"} leaves room for 4
// bytes; the fourth is the first byte of é, so only "Caf" is kept. {6,1} has room for 5 bytes and
// keeps "Caf" plus both bytes of é. {10,2} keeps 8 bytes of "Folder name".
TEST(CopyBounded, EndsWithAZeroAndNeverSplitsACharacter)
{
    const struct {
        int size, reserve;
        std::string text, expected;
    } cases[] = {
        {1, 1, "abc", ""},
        {4, 1, "abc", "abc"},
        {3, 1, "abc", "ab"},
        {5, 1, "Caf\xc3\xa9!", "Caf"},
        {6, 1, "Caf\xc3\xa9!", "Caf\xc3\xa9"},
        {10, 2, "Folder name", "Folder n"}, // a folder name: at most size - 2
        {2, 2, "x", ""},
    };
    for (const auto& c : cases) {
        char buffer[16];
        // Filled with 'Z' so any byte written at `buffer[size]` shows up.
        std::memset(buffer, 'Z', sizeof buffer);
        EXPECT_EQ(CopyBounded(buffer, c.size, c.text, c.reserve), c.expected.size()) << c.size << " " << c.text;
        EXPECT_EQ(std::string(buffer), c.expected);
        EXPECT_EQ(buffer[c.size], 'Z') << "nothing written past the buffer";
    }
    char untouched = 'Z';
    // A size of zero or below writes nothing, not even the zero; the three-argument call uses the
    // default reserve.
    EXPECT_EQ(CopyBounded(&untouched, 0, "abc"), 0u);
    EXPECT_EQ(CopyBounded(&untouched, -5, "abc"), 0u);
    EXPECT_EQ(untouched, 'Z');
}
