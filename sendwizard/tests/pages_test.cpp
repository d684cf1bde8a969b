// The cover, preview and ready pages' logic with the real components over the recording spooler:
// the cover folder rules, the preview cache, the editor and viewer starts, the job's summary and
// documents, the two workers' progress and failure logs, and the size rule.
#include "common/data_folders.h"
#include "common/prompter.h"
#include "common/registry_helper.h"
#include "cover/editor/file_commands.h"
#include "jobbuilder/tests/support/job_test_support.h"
#include "platform/files.h"
#include "platform/library.h"
#include "platform/system_info.h"
#include "platform/tests/support/recording_spooler.h"
#include "platform/tests/support/test_support.h"
#include "sendwizard/cover_page_logic.h"
#include "sendwizard/imagekit_binding.h"
#include "sendwizard/preview_page_logic.h"
#include "sendwizard/ready_page_logic.h"
#include "sendwizard/tests/wizard_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// The reason a failure gives when the spooler cannot open the printer "Fax".
const std::string kUnopenedQueue =
    "the print queue \"Fax\" cannot be opened (no such queue, or the print server cannot be reached)";
// The failure box, with the reason on a line below its headline (that of a failure only a broken
// installation explains unless another is given).
std::string FailureBox(const std::string& reason,
                       const std::string& headline = "Unknown System Error. Please re install Qelta Driver.")
{
    // The prompter compares each message it shows against these strings. For example,
    // FailureBox("no job summary") gives the default headline, a newline, then "no job summary".
    // Passing a second argument swaps in the disk or printer headline that some failures use.
    return headline + "\n" + reason;
}

namespace {

using qelta::test::readTextFile;
using qelta::test::writeTextFile;

// A one-frame cover sheet with CRLF line ends. Every test that needs a sheet the cover page lists,
// previews or draws writes this same text.
constexpr const char* kCoverText = "[TQLCVR]\r\nFrames=1\r\nLang=0\r\n"
                                   "Frame.1=NAME,100,100,800,60,DejaVu Sans,39,400,0,0,0,0,\r\n";

using wizard_test::ScriptedPrompter;

using wizard_test::RecordingProgress;

// Machine-wide settings such as "TQL Directory", "CvrFile", "CvrEditor", "Viewer" and "LogBrowser"
// are written through this helper under the product key.
void SetMachine(const char* name, const std::string& value)
{
    CRegistryHelper(HKEY_LOCAL_MACHINE, kProductKeyPrefix).WriteString(kProductSubkey, name, value);
}
// Per-user string settings go under the same product key in HKEY_CURRENT_USER. The cover tests
// show that a non-empty user value wins over the machine's.
void SetUser(const char* name, const std::string& value)
{
    CRegistryHelper(HKEY_CURRENT_USER, kProductKeyPrefix).WriteString(kProductSubkey, name, value);
}
// Writes a DWORD rather than a string; the summary tests use it for the JobIDAlwaysUse flags, 0 or
// 1.
void SetUserNumber(const char* name, uint32_t value)
{
    CRegistryHelper(HKEY_CURRENT_USER, kProductKeyPrefix).WriteDword(kProductSubkey, name, value);
}
// Reads back a user string with "" when it is missing, so a test can see what the cover page
// stored for the user.
std::string UserValue(const char* name)
{
    return CRegistryHelper(HKEY_CURRENT_USER, kProductKeyPrefix).ReadString(kProductSubkey, name, "");
}

// A program that writes its arguments, one a line, to a file once it has them all.
std::string FakeProgram(const std::string& folder, const std::string& out)
{
    // The script is placed in the test's own root folder, so each test gets a fresh one.
    const std::string program = folder + "/fake-program";
    // The arguments are written to a ".tmp" file and only then renamed to the watched name. Once
    // the watched file exists, every argument is already in it and StartedWith never reads a
    // half-written list.
    writeTextFile(program, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + out + ".tmp'\nmv '" +
                               out + ".tmp' '" + out + "'\n");
    // owner_all gives the owner read, write and execute, which is what lets the wizard start the
    // script as its editor or viewer.
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    return program;
}

// The arguments the fake program was started with; "(not started)" when it was not within 5 s.
std::string StartedWith(const std::string& out)
{
    // Polls at most 500 times at 10 ms, which is about 5 s, before giving up.
    for (int i = 0; i < 500 && !platform::pathExists(out); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Still no file after the wait means the program was never started, and this returns a text no
    // real argument list can equal.
    if (!platform::pathExists(out))
        return "(not started)";
    // Each argument ends in "\n", so a start with no arguments reads back as "" and one path reads
    // as that path plus "\n".
    std::string args = readTextFile(out);
    // Removing the file lets a later StartedWith on the same path wait for a new start instead of
    // seeing these arguments again.
    platform::removeFile(out);
    return args;
}

// A state root with the real components registered and a three-page work file.
class Pages : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The recording spooler stands behind the printer "Fax". Tests count its documents and
        // make an open fail with failAt; TearDown clears it again with setSpooler(nullptr).
        spooler = platform::RecordingSpooler::install("Fax");
        // The thread is set up for COM before the job servers are registered on it.
        platform::com::initializeThread();
        // A fatal failure while registering stops SetUp here, so no test body runs without the job
        // servers.
        ASSERT_NO_FATAL_FAILURE(wizard_test::RegisterJobServers());
        // Binds the imaging library for the previews and page checks; UnbindImageKit in TearDown
        // undoes it.
        BindImageKit();
        work = root.path() + "/work.tif";
        // The work file is written with three pages, which is why the preview tests expect a page
        // count of 3.
        jobtest::writeFaxTiff(work, 3, 400);
        // The sheet starts with paper "A4", compression "MMR", printer "Fax" and the text
        // "Report". "Report" is the job name the summary test expects when no other name is shown
        // or kept.
        ASSERT_TRUE(sheet.SetCommandLineValues(work, "A4", "MMR", "Fax", "Report", prompter));
        // Model 0 is the default here; the compression and size tests switch models case by case.
        sheet.m_nModelType = 0;
    }
    void TearDown() override
    {
        // The documents are dropped while the imaging library is still bound, before anything else
        // is undone.
        sheet.DropDocuments();
        UnbindImageKit();
        platform::setSpooler(nullptr);
    }
    void AddDestinations(int n)
    {
        // Destination i gets the number "012345"+i and the name "Name "+i. For example, i=0 gives
        // "0123450 Name 0", the text the send logs show.
        for (int i = 0; i < n; ++i)
            sheet.AddDestination({"012345" + std::to_string(i), "Name " + std::to_string(i), kDestinationFax, 0, "", "", 0});
    }
    // The name is appended straight to GetJobFolder(), so kSendJobLog and kCreateJobLog must carry
    // their own separator.
    std::string JobLog(const char* name) { return readTextFile(sheet.GetJobFolder() + name); }

    // Each test gets its own state root, so settings and files written by one test are not seen by
    // the next.
    qelta::test::ScopedStateRoot root;
    // Shared with the recording spooler that SetUp installs; the tests read its documents and set
    // its failures through this pointer.
    std::shared_ptr<platform::RecordingSpooler> spooler;
    std::string work;
    ScriptedPrompter prompter;
    RecordingProgress progress;
    CPSMainuiLogic sheet;
};

// ---- the cover page ----

TEST(CoverFolder, AValueEndingInASlashNamesItselfAnyOtherItsParent)
{
    // The cases show how each value maps to a folder. A trailing separator names that folder
    // itself; anything else names its parent. Backslashes become slashes and doubled separators
    // collapse to one. A bare file name gives "./", and an empty value stays empty.
    const struct {
        const char* value;
        const char* folder;
    } cases[] = {
        {"/data/covers/", "/data/covers/"}, {"/data/covers", "/data/"},       {"/data/covers/Sales.TQC", "/data/covers/"},
        {"C:\\cvr\\", "C:/cvr/"},           {"Sales.TQC", "./"},              {"", ""},
        {"/data//qelta//cvrfile/", "/data/qelta/cvrfile/"}, {"C:\\\\cvr\\\\Sales.TQC", "C:/cvr/"},
    };
    // Streaming the value names the failing case in the test output.
    for (const auto& c : cases)
        EXPECT_EQ(CoverFolderOfValue(c.value), c.folder) << c.value;
}

// Every form of the setting names one folder, and the cover page, the cover sheet editor and the
// driver setup's removal of the previews all take that one.
TEST_F(Pages, TheCoverPageTheEditorAndTheRemovalTakeOneCoverFolder)
{
    // The driver setup library is loaded from its build path, and its "DPD" export is called below
    // to remove the previews.
    const auto setup = platform::Library::loadPath(DRIVERSETUPNT_PATH);
    ASSERT_TRUE(setup) << platform::Library::lastError();
    // The export is taken as a function with no arguments returning int; each call below must
    // return 0.
    const auto DPD = reinterpret_cast<int (*)()>(setup->symbol("DPD"));
    ASSERT_TRUE(DPD);
    // "TQL Directory" names the install folder where prname.ini is written before each removal.
    SetMachine("TQL Directory", root.path() + "/install/");
    const std::string d = root.path();
    char base[kMaxPathBytes] = {};
    // GetDataBaseFolder returns 1 when it has filled base; the default folder of the empty row is
    // built from it.
    ASSERT_EQ(GetDataBaseFolder(base, sizeof base), 1);
    // No tag file is written in this test, so the default folder is base plus "/qelta/cvrfile/"
    // with no company level.
    const std::string covers = d + "/covers/", fresh = std::string(base) + "/qelta/cvrfile/";
    const struct {
        std::string value, folder;
    } rows[] = {
        {covers, covers},
        {covers + "Sales.TQC", covers},
        {d + "/covers", d + "/"},
        {d + "//covers//Sales.TQC", covers},
        {d + "\\covers\\", covers},
        {d + "\\covers\\Sales.TQC", covers},
        {"", fresh}, // the default, stored by the first user
    };
    // Every row seeds a TMP preview in all three candidate folders. After the removal, exactly the
    // row's own folder must have lost its TMP.
    for (const auto& row : rows) {
        SCOPED_TRACE("CvrFile=" + row.value);
        for (const std::string& folder : {covers, d + "/", fresh})
            writeTextFile(folder + "TMP/Sales.TQC.TIF", "picture");
        // The covers folder holds one sheet and one ".fdr" file. The cover page lists only the
        // sheet, while the editor's list counts two files there.
        writeTextFile(covers + "Sales.TQC", kCoverText);
        writeTextFile(covers + "Office.fdr", "");
        // The same setting is then read by all three readers: the cover page, the editor and the
        // removal.
        SetUser("CvrFile", row.value);

        CPPSelectCoverLogic page(sheet, prompter);
        page.OnInitDialog();
        page.OnSetActive();
        EXPECT_EQ(page.GetFolder(), row.folder) << "the cover page";
        // Only the covers folder lists "Sales.TQC"; the preview picture under TMP is never listed
        // as a sheet.
        EXPECT_EQ(page.Files(), row.folder == covers ? std::vector<std::string>{"Sales.TQC"} : std::vector<std::string>{});

        // The editor reads the folder on its own, so this checks that its Save As target agrees
        // with the cover page.
        const cvr::CoverFolders editor = cvr::ReadCoverFolders();
        EXPECT_EQ(editor.coverFolder, row.folder) << "the editor's Save As";
        // The editor's list holds 2 entries in the covers folder and 1 in any other folder.
        EXPECT_EQ(cvr::ListCoverFolderLists(editor.coverFolder).files.size(), row.folder == covers ? 2u : 1u);

        // The printer list is rewritten with no printers before every call to the removal.
        writeTextFile(d + "/install/prname.ini", "[Printer]\nNum=0\n");
        EXPECT_EQ(DPD(), 0);
        // The removal deletes TMP only in the folder the setting names; the other two candidates
        // keep theirs.
        for (const std::string& folder : {covers, d + "/", fresh})
            EXPECT_EQ(std::filesystem::exists(folder + "TMP"), folder != row.folder) << "the removal in " << folder;
        // Only the previews go; the sheet itself is left in place.
        EXPECT_TRUE(platform::pathExists(covers + "Sales.TQC"));
    }
}

TEST_F(Pages, CoverFolderComesFromTheUserThenTheMachineElseTheDefault)
{
    // The folder holds one sheet so the non-default cases point at a real cover.
    const std::string covers = root.path() + "/covers/";
    writeTextFile(covers + "Sales.TQC", kCoverText);
    const struct {
        std::string user, machine, folder, stored;
    } cases[] = {
        {"", "", "", ""}, // the default, filled in below
        {"", covers, covers, covers},
        {covers + "Sales.TQC", "", covers, covers + "Sales.TQC"},
        {root.path() + "/covers", "", root.path() + "/", root.path() + "/covers"},
    };
    char base[kMaxPathBytes] = {};
    ASSERT_EQ(GetDataBaseFolder(base, sizeof base), 1);
    // The default takes the installed product's company, not the one beside the program.
    const std::string install = root.path() + "/install/";
    // The default folder's company comes from the tag file in the installed folder that "TQL
    // Directory" names.
    SetMachine("TQL Directory", install);
    writeTextFile(install + "DATA.TAG", "[TagInfo]\nCompany=ACME\n");
    // The sheet's own company differs from the tag file's on purpose. The expected default uses
    // only the tag file's value.
    sheet.m_strCompany = "KOVRA";
    for (const auto& c : cases) {
        // Both levels are rewritten for every case, so no value carries over from the case before.
        SetUser("CvrFile", c.user);
        SetMachine("CvrFile", c.machine);
        CPPSelectCoverLogic cover(sheet, prompter);
        cover.OnInitDialog();
        cover.OnSetActive();
        // Only the first case leaves both levels empty, and for it the expected folder is base,
        // the tag file's company, then "/qelta/cvrfile/".
        const std::string expected = c.folder.empty() ? std::string(base) + "/ACME/qelta/cvrfile/" : c.folder;
        EXPECT_EQ(cover.GetFolder(), expected) << c.user << "|" << c.machine;
        // A non-empty user value is stored back unchanged, even when it names a file or lacks a
        // trailing slash. With both levels empty, the default is stored for the user.
        EXPECT_EQ(UserValue("CvrFile"), c.stored.empty() ? expected : c.stored) << "stored in HKCU";
        // Opening the page never leaves the re-list flag set.
        EXPECT_FALSE(sheet.GetRelistFlag());
    }

    // A fresh home with no company: the default has no empty level and the folder is made, so
    // the editor's first sheet saved there is listed.
    writeTextFile(install + "DATA.TAG", "[TagInfo]\n");
    // Both levels are cleared so the tag file without a company decides the default.
    SetUser("CvrFile", "");
    SetMachine("CvrFile", "");
    CPPSelectCoverLogic fresh(sheet, prompter);
    fresh.OnInitDialog();
    fresh.OnSetActive();
    EXPECT_EQ(fresh.GetFolder(), std::string(base) + "/qelta/cvrfile/");
    // The default folder is created on the spot, so a sheet the editor saves there can be listed.
    EXPECT_TRUE(platform::isDirectory(fresh.GetFolder()));
    // This default is stored for the user as well.
    EXPECT_EQ(UserValue("CvrFile"), fresh.GetFolder());
}

TEST_F(Pages, CoverListIsCaselessSortedAndKeepsItsSelectionByPrefix)
{
    // Three sheets whose extension differs only in case, plus one file that is not a sheet.
    const std::string covers = root.path() + "/covers/";
    for (const char* name : {"b.tqc", "A.TQC", "c.Tqc"})
        writeTextFile(covers + name, kCoverText);
    // "notes.txt" must be left out of the list.
    writeTextFile(covers + "notes.txt", "x");
    SetUser("CvrFile", covers);
    CPPSelectCoverLogic cover(sheet, prompter);
    cover.OnInitDialog();
    cover.OnSetActive();
    // Sorting ignores case, so "A.TQC" comes before "b.tqc" even though 'A' and 'b' differ in
    // case.
    EXPECT_EQ(cover.Files(), (std::vector<std::string>{"A.TQC", "b.tqc", "c.Tqc"}));
    // Without attaching, no cover path is given even though sheets exist.
    EXPECT_EQ(cover.GetCoverPath(), "") << "nothing attached";
    cover.SetAttach(true);
    // Index 1 of the sorted list is "b.tqc", and selecting it while attached sets the sheet's
    // cover path.
    cover.Select(1);
    EXPECT_EQ(sheet.m_strCoverPath, covers + "b.tqc");

    // The editor saved a new sheet: the list grows, the selection stays (1 and 2), or goes to the first (3).
    writeTextFile(covers + "a0.TQC", kCoverText);
    // With "a0.TQC" added, the list is A.TQC, a0.TQC, b.tqc, c.Tqc. "b.tqc" moves from index 1 to
    // 2 yet stays selected, because the page follows the name and not the index.
    sheet.SetRelistFlag(true);
    // Handling the save clears the re-list flag that the editor set.
    cover.OnCoverSheetSaved(2);
    EXPECT_EQ(cover.Files().size(), 4u);
    EXPECT_EQ(cover.GetCoverPath(), covers + "b.tqc");
    EXPECT_FALSE(sheet.GetRelistFlag());
    // With 3, the selection goes to the first entry, "A.TQC".
    cover.OnCoverSheetSaved(3);
    EXPECT_EQ(cover.GetCoverPath(), covers + "A.TQC");

    // Back on the page with the re-list flag set: the earlier name is selected again.
    cover.Select(2);
    // Index 2 was "b.tqc" before "a0.TQC" is removed. After the re-list it sits at index 1 and is
    // still the one selected.
    platform::removeFile(covers + "a0.TQC");
    sheet.SetRelistFlag(true);
    // OnSetActive re-lists only because the flag is set; the selection comes back by name.
    cover.OnSetActive();
    EXPECT_EQ(cover.GetCoverPath(), covers + "b.tqc");
    cover.SetAttach(false);
    // Detaching clears the sheet's cover path, which the ready page would otherwise show.
    EXPECT_EQ(sheet.m_strCoverPath, "");
}

TEST_F(Pages, CoverPreviewIsRenderedAgainOnlyWhenTheCoverChanged)
{
    const std::string covers = root.path() + "/covers/";
    writeTextFile(covers + "Sales.TQC", kCoverText);
    SetUser("CvrFile", covers);
    CPPSelectCoverLogic cover(sheet, prompter);
    cover.OnInitDialog();
    cover.OnSetActive();
    cover.SetAttach(true);
    // The preview lives in a TMP folder beside the sheet and is named after it with ".TIF"
    // appended.
    const std::string picture = covers + "TMP/Sales.TQC.TIF";
    ASSERT_EQ(cover.GetPreviewImage(), picture);
    IKFILEINFO info{};
    // ImageKitFileType returns 1 for a picture the imaging library can read.
    ASSERT_EQ(ImageKitFileType(picture, info), 1);
    // The preview opens at a zoom of 0.2, shown as "20 %".
    EXPECT_EQ(cover.GetZoom(), 0.2);
    EXPECT_EQ(cover.GetZoomText(), "20 %");
    // The render leaves only the finished picture in TMP, with no temporary file beside it.
    EXPECT_EQ(platform::listFiles(covers + "TMP", "*"), std::vector<std::string>{"Sales.TQC.TIF"})
        << "no temporary file left";

    // The file stamp taken here is compared after each new selection to see whether the picture
    // was drawn again.
    const platform::FileStamp first = platform::fileStamp(picture);
    cover.Select(0);
    EXPECT_EQ(platform::fileStamp(picture), first) << "untouched: not rendered again";
    // The sheet's modification time is set 2 s after the picture's, which makes the sheet newer
    // than its preview.
    std::filesystem::last_write_time(covers + "Sales.TQC",
                                     std::filesystem::last_write_time(picture) + std::chrono::seconds(2));
    cover.Select(0);
    // A new inode shows the picture was drawn to another file and moved into place, not rewritten
    // in place.
    EXPECT_NE(platform::fileStamp(picture).inode, first.inode) << "touched: rendered again and put in place";

    // Moving the zoom slider to 45 shows "45 %" and switches the display to mode 3.
    cover.SetZoomPosition(45);
    EXPECT_EQ(cover.GetZoomText(), "45 %");
    EXPECT_EQ(cover.GetDisplayMode(), 3);
}

TEST_F(Pages, CoverPreviewGoesToTheUsersFolderWhenTheCoverFolderTakesNoFiles)
{
    // A shared cover folder (open to all, or another user's) whose "TMP" is no folder of this user:
    // nothing is written into it or through it.
    constexpr uid_t kOther = 65534;
    // The four cases for TMP: a plain file in its place, a link owned by another user, another
    // user's folder, and a link owned by this user.
    enum class Tmp { File, OthersLink, OthersFolder, OwnLink };
    const struct {
        Tmp tmp;
        // Only the case with another user's TMP folder also hands the cover folder itself to that
        // user.
        bool coversOthers; // the cover folder belongs to another user
    } cases[] = {{Tmp::File, false}, {Tmp::OthersLink, false}, {Tmp::OthersFolder, true}, {Tmp::OwnLink, false}};
    // The fallback must land under the local application data folder; LoadShellFolderPath returns
    // 1 when it has filled the buffer.
    char local[kMaxPathBytes] = {};
    ASSERT_EQ(LoadShellFolderPath(local, sizeof local, CSIDL_LOCAL_APPDATA), 1);
    int n = 0;
    for (const auto& c : cases) {
        // Every case that needs another owner depends on chown or lchown below.
        const bool others = c.tmp == Tmp::OthersLink || c.tmp == Tmp::OthersFolder || c.coversOthers;
        if (others && ::geteuid() != 0)
            continue; // only root can make files of another user
        // n counts only the cases that run, so each gets its own "shared" and "theirs" folders.
        const std::string covers = root.path() + "/shared" + std::to_string(++n) + "/";
        const std::string theirs = root.path() + "/theirs" + std::to_string(n);
        writeTextFile(covers + "Sales.TQC", kCoverText);
        ASSERT_TRUE(platform::createDirectories(theirs));
        // The cover folder is made writable by everyone, as a shared folder would be.
        ASSERT_EQ(::chmod(covers.c_str(), 0777), 0);
        const std::string tmp = covers + "TMP";
        switch (c.tmp) {
        case Tmp::File:
            writeTextFile(tmp, "a file where the folder would be");
            break;
        case Tmp::OthersLink:
        case Tmp::OwnLink:
            // TMP becomes a link to the "theirs" folder. Anything written through it would show up
            // in "theirs".
            ASSERT_EQ(::symlink(theirs.c_str(), tmp.c_str()), 0);
            if (c.tmp == Tmp::OthersLink) {
                // lchown changes the owner of the link itself, not of the folder it points to.
                ASSERT_EQ(::lchown(tmp.c_str(), kOther, kOther), 0);
            }
            break;
        case Tmp::OthersFolder:
            ASSERT_TRUE(platform::createDirectories(tmp));
            // Another user's TMP folder is open to all, so only the ownership keeps the preview
            // out of it.
            ASSERT_EQ(::chmod(tmp.c_str(), 0777), 0);
            ASSERT_EQ(::chown(tmp.c_str(), kOther, kOther), 0);
            break;
        }
        if (c.coversOthers) {
            ASSERT_EQ(::chown(covers.c_str(), kOther, kOther), 0);
        }
        // In every case the preview must be placed under the local application data folder, still
        // named after the sheet.
        const std::string picture = CoverPreviewImage(covers + "Sales.TQC");
        ASSERT_FALSE(picture.empty()) << n;
        EXPECT_TRUE(picture.starts_with(std::string(local) + "/")) << n << " " << picture;
        EXPECT_TRUE(picture.ends_with("/Sales.TQC.TIF")) << picture;
        // "theirs" must stay empty, including in the case where this user owns the link.
        EXPECT_TRUE(std::filesystem::is_empty(theirs)) << n << ": written through the link";
        if (c.tmp == Tmp::OthersFolder) {
            EXPECT_TRUE(std::filesystem::is_empty(tmp)) << n << ": written into another's folder";
        }
        // A second call returns the same path, so the fallback location is stable between calls.
        EXPECT_EQ(CoverPreviewImage(covers + "Sales.TQC"), picture) << "the same picture again";
    }
    // A sheet that does not exist has no preview and gives "".
    EXPECT_EQ(CoverPreviewImage(root.path() + "/missing.TQC"), "");
}

TEST_F(Pages, CoverEditorAndFolderChange)
{
    const std::string covers = root.path() + "/covers/";
    writeTextFile(covers + "Sales.TQC", kCoverText);
    SetUser("CvrFile", covers);
    const std::string out = root.path() + "/args";
    CPPSelectCoverLogic cover(sheet, prompter);
    cover.OnInitDialog();
    cover.OnSetActive();
    // "CvrEditor" is still unset here, so CreateNew starts nothing. The 50 ms pause gives any
    // wrong start time to write its file before the check.
    cover.CreateNew(); // no editor set: nothing happens
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(platform::pathExists(out));

    // With the fake program as the editor, CreateNew starts it with no arguments and Edit starts
    // it with the selected sheet's path.
    SetMachine("CvrEditor", FakeProgram(root.path(), out));
    cover.CreateNew();
    EXPECT_EQ(StartedWith(out), "");
    cover.Edit();
    EXPECT_EQ(StartedWith(out), covers + "Sales.TQC\n");

    // Another folder while attached: its first sheet is selected and shown.
    const std::string more = root.path() + "/more/";
    writeTextFile(more + "Other.TQC", kCoverText);
    cover.SetAttach(true);
    // The prompter answers each folder dialog from this queue in order; std::nullopt stands for a
    // cancel.
    prompter.folders = {more};
    cover.FolderChange();
    EXPECT_EQ(cover.GetCoverPath(), more + "Other.TQC");
    // The preview of the new folder's first sheet goes to that folder's own TMP.
    EXPECT_EQ(cover.GetPreviewImage(), more + "TMP/Other.TQC.TIF");
    cover.SetAttach(false);

    // Attached without a cover: Next stays; another folder with no covers; cancel keeps the folder.
    const std::string empty = root.path() + "/empty";
    // A folder with no sheets in it.
    ASSERT_TRUE(platform::createDirectories(empty));
    // The first change moves to the empty folder; the second is cancelled.
    prompter.folders = {empty, std::nullopt};
    cover.FolderChange();
    // The chosen folder is stored for the user with a trailing slash added.
    EXPECT_EQ(UserValue("CvrFile"), empty + "/");
    EXPECT_TRUE(cover.Files().empty());
    // The cancel leaves both the folder and the stored value as they were.
    cover.FolderChange();
    EXPECT_EQ(cover.GetFolder(), empty + "/");
    // Each dialog opens at the folder that was current when it was asked: covers, then more, then
    // empty/.
    EXPECT_EQ(prompter.starts, (std::vector<std::string>{covers, more, empty + "/"})) << "opens at the current folder";
    // The same message is expected twice: once from Edit with no sheet selected, and once from
    // Next while attached with no cover.
    prompter.expected = {"No cover sheet was selected. Please select the cover sheet.",
                         "No cover sheet was selected. Please select the cover sheet."};
    cover.Edit();
    cover.SetAttach(true);
    // Next is refused while attached without a cover.
    EXPECT_FALSE(cover.OnWizardNext());
    cover.SetAttach(false);
    sheet.m_bChanged = 0;
    // Without a cover attached, Next goes on and marks the sheet changed.
    EXPECT_TRUE(cover.OnWizardNext());
    EXPECT_EQ(sheet.m_bChanged, 1);
}

// ---- the preview page ----

TEST_F(Pages, CompressionCodes)
{
    // Each case sets a compression name and model and expects a code. MMR gives 0, MH gives 1, and
    // MR gives 2 on model 0. An empty name on model 1 gives 2. MR on model 3 is refused with a
    // message and gives 0.
    const struct {
        const char* name;
        int model, code;
        bool refused;
    } cases[] = {{"MMR", 3, 0, false}, {"MH", 3, 1, false}, {"MR", 0, 2, false}, {"", 1, 2, false}, {"MR", 3, 0, true}};
    for (const auto& c : cases) {
        sheet.m_strCompression = c.name;
        sheet.m_nModelType = c.model;
        // Only the refused case queues the message the prompter must see when the preview logic is
        // built.
        if (c.refused)
            prompter.expected = {"You can not use the \"MR\" compression because this model does not support the "
                                 "\"MR\" compression."};
        // The code comes from the preview logic built over the sheet, so every case builds a fresh
        // one after changing the sheet.
        CPPPreviewLogic preview(sheet, prompter, progress);
        EXPECT_EQ(preview.CompressionCode(), c.code) << c.name << " " << c.model;
    }
}

TEST_F(Pages, SummaryTakesTheUsersSettings)
{
    SetUser("UserIDString", "U1");
    // 400 bytes: a long name is read whole, never as missing.
    std::string headerName = "Ann A.";
    // "Ann A." is 6 bytes and each added character is 2 bytes in UTF-8. After 197 of them the name
    // is exactly 400 bytes, and it must come back whole.
    while (headerName.size() < 400)
        headerName += "\xC3\xBC";
    SetUser("HeaderUserName", headerName);
    SetUser("HeaderTelNumber", "555");
    SetUser("JobIDPassCode", "Kept job");
    SetUser("JobIDUserName", "kept user");
    // The names the job parameters page showed come first, kept or not; without them the stored
    // settings name the job.
    const struct {
        // The table traces several cases. JobIDAlwaysUse=1 with no shown job gives the stored
        // "Kept job", but a shown "Typed job" wins even with both flags set. An empty UserName
        // with no flags falls back to platform::userName().
        uint32_t alwaysJob, alwaysName;
        const char* userName;
        std::string shownJob, shownUser, job, user;
    } cases[] = {
        {0, 0, "ann", "", "", "Report", "ann"},
        {1, 0, "ann", "", "", "Kept job", "ann"},
        {0, 1, "ann", "", "", "Report", "kept user"},
        {0, 0, "", "", "", "Report", platform::userName()},
        {0, 0, "ann", "Typed job", "tina", "Typed job", "tina"},
        {1, 1, "ann", "Typed job", "tina", "Typed job", "tina"},
        {1, 1, "ann", "", "tina", "Kept job", "tina"},
    };
    // Both flags and UserName are rewritten for every case, so the summary reads only this case's
    // settings.
    for (const auto& c : cases) {
        SetUserNumber("JobIDAlwaysUse", c.alwaysJob);
        SetUserNumber("JobIDAlwaysUseName", c.alwaysName);
        SetUser("UserName", c.userName);
        sheet.m_JobParameters.m_strJobName = c.shownJob;
        sheet.m_JobParameters.m_strUserName = c.shownUser;
        CPPPreviewLogic preview(sheet, prompter, progress);
        // A new summary is built from the settings and the shown names each time.
        const auto summary = preview.BuildSummary();
        EXPECT_EQ(summary->m_strJobName, c.job);
        EXPECT_EQ(summary->m_strUserName, c.user);
        EXPECT_EQ(summary->m_strUserID, "U1");
        EXPECT_EQ(summary->m_strHeaderUserName, headerName);
        EXPECT_EQ(summary->m_strHeaderTelNumber, "555");
    }
}

TEST_F(Pages, NamesLoseWhatTheJobStreamRefusesAndTheJobGoesOut)
{
    // The document text of the command line and the user name, with quotation marks and a tab.
    sheet.m_strText = "\"Q3\" re\tport";
    // Both flags are off, so the job name comes from the sheet's text and the user name from
    // UserName.
    SetUserNumber("JobIDAlwaysUse", 0);
    SetUserNumber("JobIDAlwaysUseName", 0);
    SetUser("UserName", "O\"Neil");
    AddDestinations(1);
    CPPPreviewLogic preview(sheet, prompter, progress);
    preview.OnSetActive();
    preview.CreateImage();
    // Quotation marks and the tab are taken out: the text becomes "Q3 report" and "O\"Neil"
    // becomes "ONeil".
    ASSERT_EQ(sheet.GetJobSummary()->m_strJobName, "Q3 report");
    EXPECT_EQ(sheet.GetJobSummary()->m_strUserName, "ONeil");
    EXPECT_TRUE(preview.OnWizardFinish());
    ASSERT_EQ(spooler->documents().size(), 1u);
    // The spooler document carries the cleaned job name.
    EXPECT_EQ(spooler->documents()[0].name, "Q3 report");
}

TEST_F(Pages, OneDocumentForABroadcastElseOnePerDestination)
{
    // Three destinations: either one broadcast document holding all three, or three documents with
    // one each.
    AddDestinations(3);
    // The cover flag on a document is set only when a cover path is chosen as well as attached.
    sheet.m_bAttachCover = 1; // attached, but no cover chosen: no cover flag
    sheet.m_strCoverMemo = "Memo";
    for (int broadcast : {1, 0}) {
        // Each pass starts with no documents, so the count checked below is only this pass's.
        sheet.DropDocuments();
        sheet.m_JobParameters.m_bBroadcast = broadcast;
        CPPPreviewLogic preview(sheet, prompter, progress);
        preview.BuildDocuments();
        ASSERT_EQ(sheet.GetDocumentCount(), broadcast ? 1 : 3);
        for (int i = 0; i < sheet.GetDocumentCount(); ++i) {
            const CFaxDocument& document = *sheet.GetDocument(i);
            EXPECT_EQ(document.m_Destinations.size(), broadcast ? 3u : 1u);
            // In a broadcast the first destination is "Name 0"; otherwise document i holds
            // destination i.
            EXPECT_EQ(document.m_Destinations[0].m_strName, broadcast ? "Name 0" : "Name " + std::to_string(i));
            EXPECT_EQ(document.m_bCover, 0);
            EXPECT_EQ(document.m_strMemo, "Memo");
            // Every document takes the memo and points at the same work file as its source.
            EXPECT_EQ(document.m_strSourcePath, work);
        }
    }
}

TEST_F(Pages, ImageAndSendWorkersReportTheirProgress)
{
    // Each list is the progress seen for 1, 2 or 3 destinations. Each starts at 5 and ends with
    // 100 twice, with 4 values between per destination.
    const std::vector<int> image[] = {
        {5, 30, 50, 75, 100, 100},
        {5, 17, 30, 37, 50, 62, 75, 87, 100, 100},
        {5, 13, 21, 30, 33, 41, 50, 58, 66, 75, 83, 91, 100, 100},
    };
    for (int n = 1; n <= 3; ++n) {
        // The destinations are rebuilt for each n so they do not pile up across passes.
        sheet.m_Destinations.clear();
        AddDestinations(n);
        sheet.m_JobParameters.m_bBroadcast = 0;
        // The sheet is marked changed so the image is built again, and building it clears the
        // flag.
        sheet.m_bChanged = 1;
        CPPPreviewLogic preview(sheet, prompter, progress);
        preview.OnSetActive();
        preview.CreateImage();
        EXPECT_EQ(progress.values, image[n - 1]) << n;
        EXPECT_EQ(progress.captions.back(), "Creating FAX Image ...");
        EXPECT_EQ(preview.GetPageCount(), 3);
        EXPECT_EQ(preview.GetPageNumber(), 1);
        EXPECT_EQ(sheet.m_bChanged, 0);
        // The pages: spin stops at both ends.
        EXPECT_FALSE(preview.StepPage(-1));
        EXPECT_TRUE(preview.StepPage(2));
        EXPECT_EQ(preview.GetPageNumber(), 3);
        EXPECT_FALSE(preview.StepPage(1));
        // Only the three-destination pass sends. Without broadcast that makes three jobs, with six
        // progress values before the closing 100.
        if (n == 3) {
            EXPECT_TRUE(preview.OnWizardFinish());
            EXPECT_EQ(progress.captions.back(), "Sending Job Data");
            EXPECT_EQ(progress.values, (std::vector<int>{16, 33, 49, 66, 82, 100, 100}));
            EXPECT_EQ(spooler->documents().size(), 3u);
        }
    }
}

TEST_F(Pages, EveryWorkerFailureLeavesItsTextAndEveryFailedSendItsReason)
{
    // The reason is the log's last line and the box's second; only a queue that failed is named.
    const std::string pageFile = "The FAX image file cannot be read.";
    // The headline for an unreadable page file or a printer that cannot be reached; the other
    // cases keep the default headline.
    const std::string printer = "The FAX cannot be sent to this printer.";
    const struct {
        const char* text;
        bool send;
        std::function<void(CPSMainuiLogic&)> breakIt;
        std::function<std::string(const CPSMainuiLogic&)> reason;
        std::string headline = "Unknown System Error. Please re install Qelta Driver.";
    } cases[] = {
        {"FAILED - CreateJobData1", false, [](CPSMainuiLogic& s) {
             // An attached cover whose file does not exist makes the image fail at CreateJobData1.
             s.m_bAttachCover = 1;
             s.m_strCoverPath = "/nonexistent/Sales.TQC";
         },
         [](const CPSMainuiLogic&) {
             return std::string("the cover sheet /nonexistent/Sales.TQC cannot be drawn: No such file or directory");
         }},
        {"FAILED - CreateJobData2", false, [](CPSMainuiLogic& s) { s.m_nPageCount = 0; },
         [](const CPSMainuiLogic& s) { return "the page file " + s.m_strFilePath + " has no pages"; }, pageFile},
        {"FAILED - SendJobData1", true, [](CPSMainuiLogic& s) { s.SetJobSummary(nullptr); },
         [](const CPSMainuiLogic&) { return std::string("no job summary"); }},
        // The queue cannot be opened when the job is registered.
        {"FAILED - SendJobData1", true, [this](CPSMainuiLogic&) {
             // The first open of the queue is the job's registration, so failing it stops the send
             // at SendJobData1.
             spooler->failAt(platform::RecordingSpooler::Step::Open, 1);
         }, [](const CPSMainuiLogic&) { return kUnopenedQueue; }, printer},
        // The job tool refuses the job: its page file went.
        {"FAILED - SendJobData1", true, [](CPSMainuiLogic& s) {
             // Removing the built image after it was made leaves the job tool without its page
             // file.
             platform::removeFile(s.GetDocument(0)->m_strImagePath);
         },
         [](const CPSMainuiLogic& s) { return "the page file " + s.GetDocument(0)->m_strImagePath + " is not there"; }},
        {"FAILED - SendJobData2", true, [this](CPSMainuiLogic&) {
             // The second open is the print, so failing it stops at SendJobData2.
             spooler->failAt(platform::RecordingSpooler::Step::Open, 2);
         }, [](const CPSMainuiLogic&) { return kUnopenedQueue; }, printer},
    };
    // One destination, copied into each case's fresh job, so each log names "0123450 Name 0".
    AddDestinations(1);
    for (const auto& c : cases) {
        // Each case gets a new job, so a failure in one case does not carry over to the next.
        CPSMainuiLogic job;
        ASSERT_TRUE(job.SetCommandLineValues(work, "A4", "MMR", "Fax", "Report", prompter));
        job.m_Destinations = sheet.m_Destinations;
        job.m_nModelType = 0;
        CPPPreviewLogic preview(job, prompter, progress);
        // Cases that break the image are broken before OnSetActive, so the build sees the broken
        // state.
        if (!c.send)
            c.breakIt(job);
        preview.OnSetActive();
        if (!c.send)
            prompter.expected = {FailureBox(c.reason(job), c.headline)};
        preview.CreateImage();
        // The KEPT and REASON lines end both logs; the work file is kept whenever the job fails.
        const std::string kept = "\nKEPT - " + work + "\nREASON - ";
        if (c.send) {
            // Send cases break the job only after the image was built, so the failure comes at
            // Finish.
            c.breakIt(job);
            prompter.expected = {FailureBox(c.reason(job), c.headline)};
            EXPECT_TRUE(preview.OnWizardFinish());
            // After a failed send only Finish is left.
            EXPECT_EQ(preview.GetButtons(), PSWIZB_FINISH);
            EXPECT_EQ(readTextFile(job.GetJobFolder() + kSendJobLog),
                      std::string(c.text) + "\nNOT SENT - 0123450 Name 0" + kept + c.reason(job) + "\n");
        } else {
            // After a failed build only Finish is left, and the page's controls are turned off.
            EXPECT_EQ(preview.GetButtons(), PSWIZB_FINISH) << c.text;
            EXPECT_FALSE(preview.AreControlsEnabled());
            EXPECT_EQ(readTextFile(job.GetJobFolder() + kCreateJobLog), c.text + kept + c.reason(job) + "\n");
            const size_t before = spooler->documents().size();
            // Finish then closes without sending, so the spooler's document count does not change.
            EXPECT_TRUE(preview.OnWizardFinish()) << "Finish closes without sending";
            EXPECT_EQ(spooler->documents().size(), before);
        }
        // Every case, build or send, reports the same failure value to the progress sink.
        EXPECT_EQ(progress.failure, kWorkerFailure);
        // The fresh job's documents are dropped before it goes out of scope.
        job.DropDocuments();
    }
}

TEST_F(Pages, ACoverSheetThatCannotBeWrittenNamesTheSystemsReason)
{
    // The disk takes no more than a few bytes of a file: the cover's picture cannot be written.
    AddDestinations(1);
    // A real sheet is chosen, so the failure comes from writing its picture and not from a missing
    // file.
    const std::string covers = root.path() + "/covers/";
    writeTextFile(covers + "Sales.TQC", kCoverText);
    sheet.m_bAttachCover = 1;
    sheet.m_strCoverPath = covers + "Sales.TQC";
    CPPPreviewLogic preview(sheet, prompter, progress);
    preview.OnSetActive();
    // The reason ends with the system's own text for the error, under the headline for a disk that
    // cannot be written.
    prompter.expected = {FailureBox("the cover sheet " + sheet.m_strCoverPath + " cannot be drawn: File too large",
                                    "The FAX image cannot be written to the disk.")};
    {
        // The size limit holds only inside this block, so later writes by the test are not cut
        // short.
        const qelta::test::ScopedFileSizeLimit small(512);
        preview.CreateImage();
    }
    EXPECT_TRUE(preview.HasFailed());
}

TEST_F(Pages, AJobRebuiltAfterAFailedImageIsMadeAndSentAnew)
{
    // A cover whose file was removed after it was chosen: making the image fails.
    AddDestinations(1);
    sheet.m_bAttachCover = 1;
    // The chosen path does not exist, which makes drawing the cover fail.
    sheet.m_strCoverPath = root.path() + "/removed/Sales.TQC";
    CPPPreviewLogic preview(sheet, prompter, progress);
    preview.OnSetActive();
    prompter.expected = {
        FailureBox("the cover sheet " + sheet.m_strCoverPath + " cannot be drawn: No such file or directory")};
    preview.CreateImage();
    ASSERT_TRUE(preview.HasFailed());

    // The cover is taken off and the preview rebuilds the job: it is made and sent like any other.
    sheet.m_bAttachCover = 0;
    // The cover is taken off and the sheet marked changed, so the next OnSetActive and CreateImage
    // build the job again.
    sheet.m_strCoverPath.clear();
    sheet.m_bChanged = 1;
    preview.OnSetActive();
    preview.CreateImage();
    EXPECT_FALSE(preview.HasFailed());
    EXPECT_TRUE(preview.AreControlsEnabled());
    // After the rebuild, both Back and Finish are offered and the three work pages are there.
    EXPECT_EQ(preview.GetButtons(), PSWIZB_BACK | PSWIZB_FINISH);
    EXPECT_EQ(preview.GetPageCount(), 3);
    EXPECT_TRUE(preview.OnWizardFinish());
    EXPECT_EQ(spooler->documents().size(), 1u) << "the fax goes out";
}

TEST_F(Pages, AFailedSendNamesWhatWentOutAndKeepsTheWorkFile)
{
    // One job per destination; the second cannot reach the printer (each job opens it to register,
    // then to print).
    AddDestinations(3);
    // Destination 1 has no name, so its log line is just the number "0123451".
    sheet.m_Destinations[1].m_strName.clear();
    // Without broadcast each destination is its own job, and each job opens the queue twice.
    sheet.m_JobParameters.m_bBroadcast = 0;
    CPPPreviewLogic preview(sheet, prompter, progress);
    preview.OnSetActive();
    preview.CreateImage();
    // Opens 1 and 2 send the first job and open 3 registers the second. Open 4, the second job's
    // print, fails, so only one document goes out and the log reads SendJobData2.
    spooler->failAt(platform::RecordingSpooler::Step::Open, 4);
    prompter.expected = {FailureBox(kUnopenedQueue, "The FAX cannot be sent to this printer.")};
    EXPECT_TRUE(preview.OnWizardFinish());
    ASSERT_EQ(spooler->documents().size(), 1u);
    // The third destination is never tried, so it is listed as not sent as well.
    EXPECT_EQ(JobLog(kSendJobLog), "FAILED - SendJobData2\nSENT - 0123450 Name 0\nNOT SENT - 0123451\n"
                                   "NOT SENT - 0123452 Name 2\nKEPT - " + work + "\nREASON - " + kUnopenedQueue + "\n");
    // The work file is kept because destinations are still waiting for its pages.
    sheet.DeleteWorkFile();
    EXPECT_TRUE(platform::pathExists(work)) << "a destination still waits for these pages";

    // A send that went out whole lets the work file go.
    CPSMainuiLogic whole;
    // A new job over the same work file and destinations, with broadcast left as it was set up.
    ASSERT_TRUE(whole.SetCommandLineValues(work, "A4", "MMR", "Fax", "Report", prompter));
    whole.m_Destinations = sheet.m_Destinations;
    whole.m_nModelType = 0;
    CPPPreviewLogic again(whole, prompter, progress);
    again.OnSetActive();
    again.CreateImage();
    EXPECT_TRUE(again.OnWizardFinish());
    // The one broadcast job for all three makes the second spooler document.
    EXPECT_EQ(spooler->documents().size(), 2u) << "one broadcast job for the three";
    // After a send that went out whole, DeleteWorkFile removes the work file.
    whole.DeleteWorkFile();
    EXPECT_FALSE(platform::pathExists(work));
    whole.DropDocuments();
}

TEST_F(Pages, SendingWithoutAJobBuilderFailsAtOnce)
{
    // A new state root replaces the fixture's registrations, so the job tool cannot be found.
    qelta::test::ScopedStateRoot empty; // no component registered here
    CPSMainuiLogic job;
    RecordingProgress sink;
    // The worker returns 0 and reports a failure before any progress value.
    EXPECT_EQ(SendJobWorker(job, sink), 0);
    EXPECT_EQ(sink.failure, kWorkerFailure);
    EXPECT_TRUE(sink.values.empty());
    const std::string unregistered = "the component jobbuilder.QeltaJobTool is not registered";
    // The step number 0 marks a failure before any job data was built.
    EXPECT_EQ(readTextFile(job.GetJobFolder() + kSendJobLog), "FAILED - SendJobData0\nREASON - " + unregistered + "\n");
    CPPPreviewLogic preview(job, prompter, sink);
    // The build fails for the same reason under the default headline.
    prompter.expected = {FailureBox(unregistered)};
    preview.OnSetActive();
    preview.CreateImage();
    EXPECT_EQ(readTextFile(job.GetJobFolder() + kCreateJobLog),
              "FAILED - CreateJobData0\nREASON - " + unregistered + "\n");
}

TEST_F(Pages, ModelsOneAndTwoRefuseAJobImageOfFourMebibytes)
{
    // A document over the work file whose image path is then pointed at a file the test resizes.
    sheet.AddDocument(std::make_unique<CFaxDocument>(work, sheet.m_Destinations, 0, "", "", platform::localTime()));
    const std::string image = root.path() + "/big.tif";
    sheet.GetDocument(0)->m_strImagePath = image;
    // Sizes just below and at 4194304 bytes, which is 4 × 1024 × 1024, checked on every model.
    for (int model : {0, 1, 2, 3})
        for (uint32_t size : {4194303u, 4194304u}) {
            writeTextFile(image, "");
            std::filesystem::resize_file(image, size);
            sheet.m_nModelType = model;
            // The sheet is left unchanged so the preview checks the existing image's size instead
            // of building a new one.
            sheet.m_bChanged = 0;
            // Only models 1 and 2 at exactly 4194304 bytes are refused; such a case offers Back
            // and no Finish.
            const bool refused = (model == 1 || model == 2) && size == 4194304u;
            if (refused)
                prompter.expected = {
                    "The FAX image size TOO LARGE. Please change the compression type or cut some pages."};
            CPPPreviewLogic preview(sheet, prompter, progress);
            preview.OnSetActive();
            preview.CreateImage();
            EXPECT_EQ(preview.GetButtons(), refused ? PSWIZB_BACK : PSWIZB_BACK | PSWIZB_FINISH) << model << " " << size;
        }
    // No caption was ever shown, which shows no case rebuilt the image.
    EXPECT_TRUE(progress.captions.empty()) << "nothing was rebuilt";
}

// The Preview shows the job's own image, the file that is sent: a dark colour page with black text
// is seen as the solid black it goes out as, one bit a pixel, and a page stored a quarter turned is
// seen the right way up, fitted to the paper's line.
TEST_F(Pages, ThePreviewShowsTheFileThatGoesOut)
{
    // A 400 × 100 RGB page: every pixel is (30, 40, 110) except the rows 40 to 59, where x % 8 < 5
    // is black.
    std::vector<uint8_t> dark; // dark blue, with a line of black "letters"
    for (uint32_t y = 0; y < 100; ++y)
        for (uint32_t x = 0; x < 400; ++x) {
            const bool letter = y >= 40 && y < 60 && x % 8 < 5;
            // Three bytes are appended per pixel; a "letter" pixel then overwrites those last
            // three bytes with 0.
            dark.insert(dark.end(), {uint8_t{30}, uint8_t{40}, uint8_t{110}});
            if (letter)
                std::fill(dark.end() - 3, dark.end(), 0);
        }
    const std::string darkFile = root.path() + "/dark.tif", turnedFile = root.path() + "/turned.tif";
    // The dark page is written with three samples per pixel.
    imaging_test::writeContone(darkFile, 400, 100, 3, dark, 200);
    imaging_test::Bits solid(400, 100);
    // The whole dark page, letters and background alike, is expected to come out black.
    std::fill(solid.black.begin(), solid.black.end(), 1);
    // A 1728 × 600 pattern stored with RIGHTTOP orientation; shownAs gives the page as it should
    // be seen after turning.
    const imaging_test::Bits stored = imaging_test::Bits::pattern(1728, 600, 4);
    // The turned page is stored as CCITT Group 4, minimum-is-white, with the orientation tag set.
    imaging_test::writeBilevel(turnedFile, {stored},
                               {COMPRESSION_CCITTFAX4, 200, 200, PHOTOMETRIC_MINISWHITE, ORIENTATION_RIGHTTOP});
    const struct {
        std::string file;
        imaging_test::Bits shown; // at the left of the fax line, white beyond
    } cases[] = {{darkFile, solid}, {turnedFile, imaging_test::shownAs(stored, ORIENTATION_RIGHTTOP)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Each case starts from a clean sheet with the case's file as the work file and one
        // destination.
        sheet.DropDocuments();
        sheet.m_Destinations.clear();
        ASSERT_TRUE(sheet.SetCommandLineValues(c.file, "A4", "MMR", "Fax", "Report", prompter));
        AddDestinations(1);
        sheet.m_bChanged = 1;
        CPPPreviewLogic preview(sheet, prompter, progress);
        preview.OnSetActive();
        preview.CreateImage();
        ASSERT_EQ(preview.GetPageCount(), 1);
        const auto pages = jobtest::readTiff(preview.GetImagePath());
        ASSERT_EQ(pages.size(), 1u);
        const auto& page = pages[0];
        EXPECT_EQ(page.bitsPerSample, 1);
        // The page is always 1728 pixels wide. Pixels past the expected picture's width must be
        // white.
        ASSERT_EQ(page.width, 1728u);
        ASSERT_EQ(page.height, c.shown.height);
        for (uint32_t y = 0; y < page.height; ++y)
            for (uint32_t x = 0; x < page.width; ++x)
                ASSERT_EQ(page.bits.at(x, y), x < c.shown.width && c.shown.at(x, y)) << x << "," << y;

        // The bytes of the shown image are kept so they can be looked for in the job sent.
        const std::string shown = readTextFile(preview.GetImagePath());
        const size_t sent = spooler->documents().size();
        ASSERT_TRUE(preview.OnWizardFinish());
        const auto documents = spooler->documents();
        ASSERT_EQ(documents.size(), sent + 1);
        std::string stream;
        // The spooler keeps a document's pages as parts, and they are joined before the search.
        for (const auto& part : documents.back().pages)
            stream += part;
        EXPECT_NE(stream.find(shown), std::string::npos) << "the job carries the file shown";
    }
}

TEST_F(Pages, ZoomStartsTheViewerWithTitleAndImage)
{
    AddDestinations(1);
    CPPPreviewLogic preview(sheet, prompter, progress);
    preview.OnSetActive();
    preview.CreateImage();
    // With no "Viewer" setting, Zoom starts nothing and returns false.
    EXPECT_FALSE(preview.Zoom()) << "no viewer set";
    const std::string out = root.path() + "/args";
    SetMachine("Viewer", FakeProgram(root.path(), out));
    EXPECT_TRUE(preview.Zoom());
    // The viewer gets three arguments: /T with a quoted title, /P, and the first document's image
    // path in quotes.
    EXPECT_EQ(StartedWith(out), "/T\"Qelta Driver - Preview\"\n/P\n\"" + sheet.GetDocumentImagePath(0) + "\"\n");
    preview.SetMode(2);
    // Mode 2 turns the zoom control off.
    EXPECT_FALSE(preview.IsZoomEnabled());
    // Moving the zoom slider to 35 switches to mode 3 and shows "35 %".
    preview.SetZoomPosition(35);
    EXPECT_EQ(preview.GetMode(), 3);
    EXPECT_EQ(preview.GetZoomText(), "35 %");
}

// ---- the ready page ----

TEST_F(Pages, ReadyToSendShowsTheJob)
{
    sheet.m_strPortName = "socket://10.0.0.9";
    sheet.AddDestination({"0123", "Ann", kDestinationFax, 0, "", "", 0});
    // A second destination 312 characters long is shown cut to its first 259.
    sheet.AddDestination({std::string(300, 'a') + "@example.com", "Bob", kDestinationIFax, 0, "", "", 1});
    // The model decides whether filing is shown: only model 3 shows it. The cover flag decides
    // between the sheet's path and the no-cover text, and filing shows OFF, the temporary folder
    // or the named folder.
    const struct {
        int model, cover, filing, folderType;
        std::string coverText, filingText;
    } cases[] = {
        {0, 0, 1, 1, "No cover sheet was selected.", ""},
        {3, 1, 0, 0, "/covers/Sales.TQC", "OFF"},
        {3, 0, 1, 0, "No cover sheet was selected.", "ON , TempFolder"},
        {3, 0, 1, 1, "No cover sheet was selected.", "ON , FolderName = Box 1"},
    };
    for (const auto& c : cases) {
        sheet.DropDocuments();
        sheet.m_nModelType = c.model;
        sheet.AddDocument(std::make_unique<CFaxDocument>(work, sheet.m_Destinations, c.cover,
                                                         c.cover ? "/covers/Sales.TQC" : "", "", platform::localTime()));
        auto summary = std::make_unique<CJobSummary>();
        // Compression 1 is shown as "MH", the same code the compression test gives MH.
        summary->m_nCompression = 1;
        summary->m_bFiling = c.filing;
        summary->m_nFolderType = c.folderType;
        summary->m_strFolderName = "Box 1";
        sheet.SetJobSummary(std::move(summary));
        CPPFinishLogic ready(sheet, prompter, progress);
        ready.OnSetActive();
        EXPECT_EQ(ready.GetPrinterText(), "Fax , socket://10.0.0.9");
        EXPECT_EQ(ready.GetSizeText(), "A4 , MH");
        EXPECT_EQ(ready.GetCoverText(), c.coverText);
        EXPECT_EQ(ready.GetFilingText(), c.filingText);
        EXPECT_EQ(ready.ShowsFiling(), c.model == 3);
        ASSERT_EQ(ready.GetRows().size(), 2u);
        EXPECT_EQ(ready.GetRows()[0], (std::pair<std::string, std::string>{"0123", "Ann"}));
        // The long address is cut to 259 characters.
        EXPECT_EQ(ready.GetRows()[1].first.size(), 259u);
        EXPECT_EQ(ready.GetButtons(), PSWIZB_BACK | PSWIZB_FINISH);
    }
}

TEST_F(Pages, ReadyToSendStartsTheLogViewerWhenAskedAndSends)
{
    // Broadcast is left as set up, so the two destinations make one job.
    AddDestinations(2);
    CPPPreviewLogic preview(sheet, prompter, progress);
    preview.OnSetActive();
    preview.CreateImage();
    const std::string out = root.path() + "/args";
    // "LogBrowser" names the fake program, which is started with no arguments after the send when
    // the log viewer is asked for.
    SetMachine("LogBrowser", FakeProgram(root.path(), out));
    CPPFinishLogic ready(sheet, prompter, progress);
    ready.OnSetActive();
    ready.SetLogViewer(true);
    EXPECT_TRUE(ready.OnWizardFinish());
    EXPECT_EQ(StartedWith(out), "");
    EXPECT_EQ(progress.captions.back(), "Sending Job Data");
    // One job opening the queue twice gives 50, then 100, then the closing 100.
    EXPECT_EQ(progress.values, (std::vector<int>{50, 100, 100}));
    EXPECT_EQ(spooler->documents().size(), 1u) << "broadcast: one job for both";

    // The second open of this send fails, which is the print, so both destinations are logged as
    // not sent.
    spooler->failAt(platform::RecordingSpooler::Step::Open, 2);
    prompter.expected = {FailureBox(kUnopenedQueue, "The FAX cannot be sent to this printer.")};
    ready.SetLogViewer(false);
    EXPECT_TRUE(ready.OnWizardFinish());
    EXPECT_EQ(ready.GetButtons(), PSWIZB_FINISH);
    EXPECT_EQ(JobLog(kSendJobLog), "FAILED - SendJobData2\nNOT SENT - 0123450 Name 0\nNOT SENT - 0123451 Name 1"
                                   "\nKEPT - " + sheet.m_strFilePath + "\nREASON - " + kUnopenedQueue + "\n");
    // With the log viewer off, the program is not started after the failed send.
    EXPECT_FALSE(platform::pathExists(out)) << "no log viewer this time";
}

} // namespace
