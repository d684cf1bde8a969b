// Converters: what the import and export dialogs list from fixture folders beside real modules,
// and conversions run by the document with its backup over the real phone book store.
#include "common/registry_helper.h"
#include "phonebook/editor/bookmanager_doc.h"
#include "phonebook/editor/converter_logic.h"
#include "phonebook/editor/tests/support/converter_fixture.h"
#include "phonebook/editor/tests/support/fake_book.h"
#include "platform/endpoint.h"
#include "platform/files.h"
#include "platform/tests/support/test_support.h"
#include "sample/sample_run.h"

#include <gtest/gtest.h>

using qelta::test::ConverterFixture;
using qelta::test::InlineProgress;
using qelta::test::QueuedPrompter;
using qelta::test::ScriptedBookDialogs;
using qelta::test::readTextFile;
using qelta::test::WriteConverter;
using qelta::test::writeTextFile;

namespace {

// Keeps list order, so comparing against an expected vector checks the sorting as well as the
// contents.
std::vector<std::string> Names(const std::vector<ConverterInfo>& list)
{
    std::vector<std::string> names;
    for (const ConverterInfo& info : list)
        names.push_back(info.strDisplayName);
    return names;
}

// The display name that language "0011" gives the lines converter, as UTF-8 bytes.
const std::string kJapanese = "\xE3\x82\xA2\xE3\x83\x89\xE3\x83\xAC\xE3\x82\xB9";

} // namespace

TEST(Converters, EachDialogListsOnlyUsableConvertersSortedWithTheirTranslations)
{
    qelta::test::ScopedStateRoot root;
    const std::string dir = platform::joinPath(root.path(), "conv");
    const std::string lines = QELTA_LINES_CONVERTER, failing = QELTA_FAILING_CONVERTER, half = QELTA_HALF_CONVERTER;
    // 300 bytes is over kMaxConverterText (259), so this converter is dropped even though
    // everything else about it is usable.
    const std::string longName(300, 'x');
    // Each fixture spoils one thing about a usable converter: the version, an empty tmx, an
    // escaped or absolute module name, a long text, a missing export node, or a missing function.
    // The expected lists below show which fixtures survive for which dialog; "R&amp;D lines" comes
    // through as "R&D lines".
    const std::vector<ConverterFixture> fixtures = {
        {.folder = "lines", .module = lines},
        {.folder = "old", .module = lines, .version = "1.0", .name = "Old"},
        {.folder = "notmx", .module = lines, .name = "No tmx", .tmx = ""},
        {.folder = "nounit", .module = lines, .name = "R&amp;D lines", .nameId = "N9"},
        {.folder = "escape", .module = lines, .moduleName = "../conv.so", .name = "Outside"},
        {.folder = "abs", .module = lines, .moduleName = "/bin/true", .name = "Absolute"},
        {.folder = "long", .module = lines, .name = longName, .nameId = "N9"},
        {.folder = "noexport", .module = lines, .name = "No export node", .nameId = "N9", .exportNode = false},
        {.folder = "half", .module = half, .name = "half", .nameId = "N9", .importFn = "HalfImport",
         .exportFn = "HalfExport"},
        {.folder = "failing", .module = failing, .name = "Failing", .nameId = "N9", .importFn = "FailImport",
         .exportFn = "FailExport"},
        {.folder = "gone", .module = lines, .name = "Gone", .nameId = "N9", .importFn = "Missing"},
        // Beside the folders, in the converter directory itself: never read.
        {.folder = "", .module = lines, .name = "Beside", .nameId = "N9"},
    };
    // All fixtures share one directory, so every list below is read from the same folders.
    for (const ConverterFixture& f : fixtures)
        WriteConverter(dir, f);

    struct Case {
        const char* what;
        ConverterKind kind;
        std::string language;
        std::vector<std::string> names;
    };
    // "half" is listed only for import and "Gone" only for export. Under "0009" the lines
    // converter keeps its untranslated name "Lines". "half" sorting before "Lines" shows that case
    // is ignored when sorting.
    const std::vector<Case> cases = {
        {"import, Japanese", ConverterKind::Import, "0011", {"Failing", "half", "R&D lines", kJapanese}},
        {"export, Japanese", ConverterKind::Export, "0011", {"Failing", "Gone", "R&D lines", kJapanese}},
        {"import, no translation", ConverterKind::Import, "0009", {"Failing", "half", "Lines", "R&D lines"}},
        {"no directory", ConverterKind::Import, "0011", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<ConverterInfo> list =
            ListConverters(c.names.empty() ? std::string() : dir, c.kind, c.language);
        EXPECT_EQ(Names(list), c.names);
    }
    const std::vector<ConverterInfo> list = ListConverters(dir, ConverterKind::Import, "0011");
    // The lines converter is last here, because its translated name sorts after all the ASCII
    // names.
    const ConverterInfo& info = list.back();
    // The directory keeps its trailing "/", and the module path is that folder plus the module
    // name; the export function stays empty in an import list.
    EXPECT_EQ(info.strDirectory, dir + "/lines/");
    EXPECT_EQ(info.strModulePath, dir + "/lines/conv.so");
    EXPECT_EQ(info.strExtension, "txt");
    EXPECT_EQ(info.strDescription, "Lines (JP)");
    EXPECT_EQ(info.strImportFunction, "LinesImport");
    EXPECT_EQ(info.strExportFunction, "");

    // The dialog reads the directory and the language from the registry.
    const CRegistryHelper machine(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kovra\\");
    // These values are what Init() with no arguments reads; a result of 1 means the write
    // succeeded.
    ASSERT_EQ(machine.WriteString("TQLSTL2", "ConverterDirectory", dir), 1);
    ASSERT_EQ(machine.WriteString("TqlStl2\\ResourceLocale", "", "0011"), 1);
    QueuedPrompter prompter;
    InlineProgress progress;
    // The book pointer is empty: listing converters and building the texts never use the book.
    CDConverterLogic logic(ConverterKind::Export, "/nowhere.xml", {}, prompter, progress);
    logic.Init();
    EXPECT_EQ(Names(logic.Converters()), (std::vector<std::string>{"Failing", "Gone", "R&D lines", kJapanese}));
    EXPECT_TRUE(logic.CanConvert());
    EXPECT_EQ(logic.Text(), "You can export address book by using the converter.");
    // With none installed the dialog says so, and its action does nothing.
    for (const std::string& none : {std::string(), dir + "/lines"}) {
        // Neither an empty directory nor a folder with no converter subfolders lists anything.
        // Convert(0) is then out of range, so no file question is asked.
        logic.Init(none, "0011");
        EXPECT_FALSE(logic.CanConvert());
        EXPECT_EQ(logic.Text(), "No converter is installed, so address books can be neither imported nor exported.");
        logic.Convert(0);
        EXPECT_TRUE(prompter.questions.empty());
    }
}

namespace {

// The document over the sample book of the real store, and a converter directory with the lines
// and the failing converter.
class BookConversion : public ::testing::Test {
protected:
    // Registers the store library, writes the sample book, and sets up four converters that share
    // one directory. The document is loaded with no pause, and the book's bytes are saved to
    // compare against later restores.
    void SetUp() override
    {
        // The test cannot go on unless the result is empty.
        ASSERT_TRUE(RegisterServerLibraries(std::array{"booktool.dll"}).empty());
        std::string error;
        ASSERT_TRUE(WriteSamplePhoneBook(error)) << error;
        path = SamplePhoneBookPath();
        dir = platform::joinPath(root.path(), "conv");
        WriteConverter(dir, {.folder = "lines", .module = QELTA_LINES_CONVERTER});
        WriteConverter(dir, {.folder = "failing", .module = QELTA_FAILING_CONVERTER, .name = "Failing",
                             .importFn = "FailImport", .exportFn = "FailExport"});
        WriteConverter(dir, {.folder = "block", .module = QELTA_FAILING_CONVERTER, .name = "Block",
                             .importFn = "BlockImport", .exportFn = "FailExport"});
        WriteConverter(dir, {.folder = "corrupt", .module = QELTA_FAILING_CONVERTER, .name = "Corrupt",
                             .importFn = "CorruptImport", .exportFn = "FailExport"});
        doc.SetPathName(path);
        doc.SetLoadPause(std::chrono::milliseconds(0));
        doc.ReloadAll();
        ASSERT_NE(doc.BookTool(), nullptr);
        original = readTextFile(path);
        ASSERT_FALSE(original.empty());
    }
    // A dialog that runs the converters named in order ("" for a cancelled file choice).
    ConverterDialog Runs(std::vector<std::string> names)
    {
        // The document calls this in place of the real dialog. By the time it is called, the
        // backup of the book must already exist.
        return [this, names](ConverterKind kind, const std::string& book, platform::com::Ptr<IBookmanagerTool> tool,
                             IConversionGuard& guard) {
            EXPECT_TRUE(platform::pathExists(book + ".backup"));
            CDConverterLogic logic(kind, book, tool, prompter, progress, &guard);
            logic.SetDonePause(std::chrono::milliseconds(0));
            // Language "0009", so the lines converter is found under "Lines".
            logic.Init(dir, "0009");
            // Both flags must be clear before the first run.
            EXPECT_FALSE(logic.Succeeded() || logic.Failed());
            for (const std::string& name : names) {
                const std::vector<std::string> listed = Names(logic.Converters());
                // An empty name still points at Lines, but no file is given, so the file choice is
                // cancelled before anything runs.
                const auto at = std::find(listed.begin(), listed.end(), name.empty() ? "Lines" : name);
                // Both answers are set because the same script serves import and export, and each
                // asks a different question.
                prompter.openFile = name.empty() ? std::nullopt : std::optional(source);
                prompter.saveFile = name.empty() ? std::nullopt : std::optional(target);
                logic.Convert(static_cast<int>(at - listed.begin()));
            }
            // The document receives both flags as the dialog's outcome.
            return ConverterOutcome{logic.Succeeded(), logic.Failed()};
        };
    }
    std::vector<std::string> RecordNames() const
    {
        std::vector<std::string> names;
        for (const auto& r : doc.Records())
            names.push_back(r->m_strName);
        return names;
    }
    bool Listed(const std::string& name) const
    {
        const auto names = RecordNames();
        return std::find(names.begin(), names.end(), name) != names.end();
    }

    qelta::test::ScopedStateRoot root;
    ScriptedBookDialogs dialogs;
    InlineProgress progress;
    QueuedPrompter prompter;
    CQeltapbDoc doc{dialogs, progress};
    std::string path, dir, original;
    // Imports read the source file, and exports write the target file.
    std::string source = platform::joinPath(root.path(), "in.txt"), target = platform::joinPath(root.path(), "out.txt");
};

} // namespace

TEST_F(BookConversion, AnImportAddsItsRecordsAndReloadsTheList)
{
    // The module moves the bar through the display's handle.
    const auto display = platform::Endpoint::create("QELTA-ConverterTest", root.path());
    // The progress runner is given a real endpoint handle, so the module's progress post can be
    // received and checked below.
    ASSERT_TRUE(display);
    progress.handle = display->handle();
    // Records the address sheet refuses are taken out again and named with the reason; the list
    // shows the import's records as soon as the run ends, the dialog still open.
    const std::string digits80(80, '7');
    writeTextFile(source, "Imported One,0311\nPlus,+49 30 7770\nLetters,call me\n,0313\nNo number,\nLong,"
                              + digits80 + "\nImported Two,0312\n");
    bool listedWhileOpen = false;
    const ConverterDialog lines = Runs({"Lines"});
    // The wrapper checks the list while the dialog is still open, after the run has ended.
    ASSERT_TRUE(doc.OnFileConvert(ConverterKind::Import, prompter,
                                  [&](ConverterKind kind, const std::string& book,
                                      platform::com::Ptr<IBookmanagerTool> tool, IConversionGuard& guard) {
                                      const ConverterOutcome outcome = lines(kind, book, tool, guard);
                                      listedWhileOpen = Listed("Imported One") && Listed("Imported Two");
                                      return outcome;
                                  }));
    EXPECT_TRUE(listedWhileOpen);
    platform::PostedMessage post;
    // This is the one post the module sent to the display's handle, with the values the lines
    // module sends.
    ASSERT_TRUE(display->receive(post, 1000));
    EXPECT_EQ(post.message, platform::registerMessage(kProgressMessageName));
    EXPECT_EQ(post.wParam, 1u);
    EXPECT_EQ(post.lParam, 50);
    EXPECT_TRUE(Listed("Imported One") && Listed("Imported Two"));
    // A run that counts as a success leaves no backup behind.
    EXPECT_FALSE(platform::pathExists(path + ".backup"));
    // captions[0] is the first loading and captions[1] is the import run.
    EXPECT_EQ(progress.captions[1], "Importing Address...");
    EXPECT_EQ(progress.progress.back(), 100);
    ASSERT_EQ(prompter.questions.size(), 1u);
    // The filter is built from the converter's description and extension.
    EXPECT_EQ(prompter.questions[0].strFilter, "Line files (*.txt)|*.txt||");
    EXPECT_TRUE(prompter.questions[0].bMustExist);
    for (const char* gone : {"Plus", "Letters", "No number", "Long"})
        EXPECT_FALSE(Listed(gone)) << gone;
    // Refused records are taken out of the book file too, not just the list.
    const std::string book = readTextFile(path);
    EXPECT_EQ(book.find("7770"), std::string::npos);
    EXPECT_EQ(book.find("0313"), std::string::npos);
    const std::string bad = "The destination FAX number is invalid. Only 8-bit numerical characters, \"*\" , \"#\" , "
                            "and \"-\" can be entered for a fax number.";
    const std::vector<std::string> shown = {
        "Phone Book Editor: These imported records were taken out again, because the address sheet refuses them:\n"
        "\nPlus (+49 30 7770): " + bad + "\nLetters (call me): " + bad
        + "\n (0313): The destination name does not reserved. Please add destination name."
          "\nNo number (): The destination address does not reserved. Please add destination address."
          "\nLong (" + digits80 + "): The destination FAX number exceeds restriction. The sub address should be within "
          "20 letters. And the pass code should do within 20 letters. And also the total of destination address within "
          "60 letter is only valid."};
    EXPECT_EQ(prompter.shown, shown);
    // A long list names the first of them and counts the rest.
    const std::string many = CQeltapbDoc::RefusedText(std::vector<RefusedRecord>(kMaxListedRefusals + 2, {"X", "1a", 3101}));
    size_t named = 0;
    for (size_t at = many.find("\nX (1a): "); at != std::string::npos; at = many.find("\nX (1a): ", at + 1))
        ++named;
    EXPECT_EQ(named, kMaxListedRefusals);
    EXPECT_TRUE(many.ends_with("\n... and 2 more.")) << many;
}

TEST_F(BookConversion, AFailedImportPutsTheBookBackAndTheObjectForgetsThePartialImport)
{
    ASSERT_TRUE(doc.OnFileConvert(ConverterKind::Import, prompter, Runs({"Failing"})));
    // A failed run is reported to the progress display as kWorkerFailure.
    EXPECT_EQ(progress.failure, kWorkerFailure);
    EXPECT_EQ(prompter.shown, (std::vector<std::string>{"Importing Address...: Converting Error"}));
    // The book's bytes match the original, so the backup was put back and then removed.
    EXPECT_EQ(readTextFile(path), original);
    EXPECT_FALSE(platform::pathExists(path + ".backup"));
    // The next change goes to the restored book: the partial record does not come back.
    writeTextFile(source, "After,0400\n");
    // This import starts from the restored book, so the record the failing module wrote stays
    // gone.
    ASSERT_TRUE(doc.OnFileConvert(ConverterKind::Import, prompter, Runs({"Lines"})));
    EXPECT_TRUE(Listed("After"));
    EXPECT_FALSE(Listed("Partial"));
}

TEST_F(BookConversion, ASuccessAfterAFailureInOneDialogReloadsAndDiscards)
{
    writeTextFile(source, "Second Try,0500\n");
    // A failure and then a success in the same dialog: only the failure's error is shown, and the
    // success reloads the list.
    ASSERT_TRUE(doc.OnFileConvert(ConverterKind::Import, prompter, Runs({"Failing", "Lines"})));
    EXPECT_EQ(prompter.shown.size(), 1u);
    EXPECT_TRUE(Listed("Second Try"));
    EXPECT_FALSE(platform::pathExists(path + ".backup"));
}

TEST_F(BookConversion, ACancelledFileChoiceChangesNothingAndDiscardsTheBackup)
{
    // An empty name cancels the file choice before any run starts.
    ASSERT_TRUE(doc.OnFileConvert(ConverterKind::Export, prompter, Runs({""})));
    // No run started, so no caption was added after the first loading.
    EXPECT_TRUE(progress.captions.size() == 1u); // the first loading only
    EXPECT_EQ(readTextFile(path), original);
    EXPECT_FALSE(platform::pathExists(path + ".backup"));
    EXPECT_FALSE(platform::pathExists(target));
}

TEST_F(BookConversion, AnExportWritesTheChosenFileAfterTheOverwriteQuestion)
{
    ASSERT_TRUE(doc.OnFileConvert(ConverterKind::Export, prompter, Runs({"Lines"})));
    // The lines export copies the book's text, so the target matches the original.
    EXPECT_EQ(readTextFile(target), original);
    EXPECT_EQ(progress.captions[1], "Exporting Address...");
    ASSERT_EQ(prompter.questions.size(), 1u);
    EXPECT_TRUE(prompter.questions[0].bConfirmOverwrite);
    EXPECT_FALSE(platform::pathExists(path + ".backup"));
}

TEST_F(BookConversion, NoBackupMeansNoDialogAndAWarningThatSaysWhy)
{
    // A folder where the backup belongs: it cannot be replaced by a file.
    writeTextFile(path + ".backup/keep", "x");
    // The backup path is a folder with a file in it, so the backup cannot be written and the
    // dialog must not open.
    bool opened = false;
    EXPECT_FALSE(doc.OnFileConvert(ConverterKind::Import, prompter,
                                   [&](ConverterKind, const std::string&, platform::com::Ptr<IBookmanagerTool>, IConversionGuard&) {
                                       opened = true;
                                       return ConverterOutcome{};
                                   }));
    EXPECT_FALSE(opened);
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_NE(prompter.shown[0].find("could not be backed up"), std::string::npos) << prompter.shown[0];
    EXPECT_EQ(readTextFile(path), original);
}

TEST_F(BookConversion, EachRunIsUndoneOnItsOwnWhenItFailsOrLeavesABookThatDoesNotLoad)
{
    // A success, then a failure in the same dialog: the failed run's record goes, the good one stays.
    writeTextFile(source, "Good One,0311\n");
    // Each run gets its own backup, so the failing run goes back to the book as the good import
    // left it.
    ASSERT_TRUE(doc.OnFileConvert(ConverterKind::Import, prompter, Runs({"Lines", "Failing"})));
    EXPECT_TRUE(Listed("Good One"));
    EXPECT_FALSE(Listed("Partial"));
    EXPECT_EQ(readTextFile(path).find("Partial"), std::string::npos);
    EXPECT_FALSE(platform::pathExists(path + ".backup"));
    const std::string afterGood = readTextFile(path);

    // A converter that writes over the book and reports success: the book is put back.
    prompter.shown.clear();
    // Corrupt reports success but leaves a book that does not load, so the guard counts the run as
    // failed and puts the book back.
    ASSERT_TRUE(doc.OnFileConvert(ConverterKind::Import, prompter, Runs({"Corrupt"})));
    EXPECT_EQ(readTextFile(path), afterGood);
    EXPECT_EQ(prompter.shown, (std::vector<std::string>{"Importing Address...: Converting Error"}));
    EXPECT_FALSE(platform::pathExists(path + ".backup"));
    EXPECT_TRUE(Listed("Good One"));
}

TEST_F(BookConversion, ABackupThatCannotBePutBackIsKeptAndTheUserTold)
{
    // Block's book cannot be put back, so the kept backup makes the guard refuse the Lines run
    // that follows; that refusal is the third message.
    ASSERT_TRUE(doc.OnFileConvert(ConverterKind::Import, prompter, Runs({"Block", "Lines"})));
    ASSERT_EQ(prompter.shown.size(), 3u);
    EXPECT_EQ(prompter.shown[0].find("Phone Book Editor: The phone book " + path + " could not be put back"), 0u)
        << prompter.shown[0];
    EXPECT_EQ(prompter.shown[1], "Importing Address...: Converting Error");
    // No further run may overwrite the only good copy.
    EXPECT_EQ(prompter.shown[2].find("Phone Book Editor: The backup " + path + ".backup could not be put back"), 0u)
        << prompter.shown[2];
    // The backup still holds the original book, untouched by the refused run.
    EXPECT_EQ(readTextFile(path + ".backup"), original);
    // The document shows the book as it is on disk (here: none), not the partial import.
    EXPECT_FALSE(Listed("Partial"));
    // No book is left on disk, so the document lists no records at all.
    EXPECT_TRUE(doc.Records().empty());
}
