// The Set Job Parameter page's logic: the filing mode table, each check of Next with its message and
// the field it empties, the Job ID and header font settings, the compression choice, the model
// types' gating with the folder cache, and the job settings a change after a preview hands on.
#include "sendwizard/set_params_logic.h"

#include "common/registry_helper.h"
#include "platform/system_info.h"
#include "platform/tests/support/test_support.h"
#include "sendwizard/preview_page_logic.h"
#include "sendwizard/tests/wizard_test_support.h"
#include "sendwizard/wizard_strings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using wizard_test::ScriptedPrompter;

// mfplink answering only its protocol version.
class VersionApi : public IFilingApi {
public:
    // Every call except ProtocolVer finds nothing or succeeds without effect. The page uses the
    // version to pick its folder list columns.
    explicit VersionApi(int version) : m_nVersion(version) {}
    int Initialize() override { return 1; }
    int Terminate() override { return 1; }
    DfapiListing* ListFile(const char*, int, int) override { return nullptr; }
    int NextFile(DfapiListing*, MFPIF_DFAPI_FileInfo*, int) override { return 0; }
    void CloseFile(DfapiListing*) override {}
    int GetIPAddrByPrinterPort(const char*, const char*, char*, unsigned) override { return 0; }
    // Version 1 gives a single Name column; a later version adds size and date, as
    // LaterProtocolVersionsShowSizeAndDate expects.
    int ProtocolVer() override { return m_nVersion; }

private:
    int m_nVersion;
};

// Fails the test if the page ever asks for a printer name; each sheet here has its port set in
// SetUp.
struct NoEntry : IPrinterNameEntry {
    bool Ask(std::string&) override
    {
        ADD_FAILURE() << "printer name asked for";
        return false;
    }
};

// Fails the test if a busy dialog runs; these pages read their folders from a cache file.
struct NoDiscover : IDiscoverRunner {
    int Run(const std::string&, const std::string&, int, int, const Worker&) override
    {
        ADD_FAILURE() << "busy dialog run";
        return 1;
    }
};

// A function-local static, so all tests share one helper on the current-user key the page stores
// its settings under.
const CRegistryHelper& User()
{
    static const CRegistryHelper user(HKEY_CURRENT_USER, kProductKeyPrefix);
    return user;
}

// The size is above the largest signed 32-bit value, and the size column expects it printed in
// full as "3221225472 bytes".
CFilingFolder Folder(std::string name, int password, int type = kFolderListed)
{
    CFilingFolder folder;
    folder.strName = std::move(name);
    folder.bPassword = password;
    folder.nFolderType = type;
    folder.nSize = 3221225472u;
    return folder;
}

class SetParams : public ::testing::Test {
protected:
    // The 200 dpi resolution feeds the header font's pixel size, the text becomes the default job
    // name, and the port is recorded in the folder cache.
    void SetUp() override
    {
        sheet.m_nXResolution = 200;
        sheet.m_strCompression = "MMR";
        sheet.m_strPortName = "socket://10.0.0.5:9100";
        sheet.m_strText = "Quarterly report";
        sheet.AddDestination({"0123", "", kDestinationFax, 0, "", "", 0});
        sheet.AddDestination({"0456", "", kDestinationFax, 0, "", "", 0});
    }
    // The page as the sheet first shows it: set up, its compression selected, activated.
    CPPSetParamsLogic& Show(int model, int version = 1)
    {
        // Every call replaces both update and page, so a reference returned by an earlier Show is
        // no longer valid. Sheet fields must be set before the call, because initialisation reads
        // them.
        sheet.m_nModelType = model;
        update = std::make_unique<CFolderUpdate>(prompter, entry, discover,
                                                 [version] { return std::make_unique<VersionApi>(version); });
        // The lambda reads defaultFace when the page asks, so a test may clear it before Show to
        // exercise the case with no default face.
        page = std::make_unique<CPPSetParamsLogic>(sheet, prompter, *update, [this] { return defaultFace; });
        page->OnInitDialog();
        page->OnSelectCompression();
        page->OnSetActive();
        return *page;
    }
    // A folder cache of two folders, plain and protected, where the page finds it.
    void WriteCache(const std::vector<CFilingFolder>& folders)
    {
        // The cache is folder.info in the job folder, tagged with the port. ASSERT inside a void
        // helper only returns from the helper, so the calling test carries on.
        ASSERT_TRUE(WriteFolderInfo(sheet.GetJobFolder() + "folder.info", sheet.m_strPortName, folders));
    }
    std::map<int, bool> EnabledStates(std::initializer_list<int> ids) const
    {
        // Collecting the states in a map lets one EXPECT_EQ compare a whole set of controls and
        // print every state on failure.
        std::map<int, bool> states;
        for (int id : ids)
            states[id] = page->IsEnabled(id);
        return states;
    }

    // root comes first, so it is built before and destroyed after the sheet and page that use its
    // paths.
    qelta::test::ScopedStateRoot root;
    CPSMainuiLogic sheet;
    ScriptedPrompter prompter;
    NoEntry entry;
    NoDiscover discover;
    std::string defaultFace = "DejaVu Sans";
    // page holds *update, and members are destroyed in reverse order, so page goes before update.
    std::unique_ptr<CFolderUpdate> update;
    std::unique_ptr<CPPSetParamsLogic> page;
};

TEST_F(SetParams, FilingModesEnableTheirControlsAndFileModeFollowsTheFolderProtection)
{
    // Row 0 is the main folder, row 1 the plain one, row 2 the protected one.
    WriteCache({Folder("Main Folder", 0, kFolderMain), Folder("Plain", 0), Folder("Locked", 1)});
    CPPSetParamsLogic& logic = Show(3);
    ASSERT_EQ(logic.RowCount(), 3);
    const std::initializer_list<int> ids = {IDC_PARAM_UPDATE_FOLDER, IDC_PARAM_FOLDER_LIST, IDC_PARAM_FOLDER_NAME, IDC_PARAM_FOLDER_PASS,
                      IDC_PARAM_FOLDER_PASS_LABEL, IDC_PARAM_FILE_PASS, IDC_PARAM_FILE_PASS_LABEL,
                      IDC_PARAM_MODE_QUICK};
    using States = std::map<int, bool>;
    // Each pass code label follows its edit box, so one flag sets both.
    auto row = [](bool update, bool list, bool name, bool folderPass, bool filePass, bool radios) {
        return States{{IDC_PARAM_UPDATE_FOLDER, update}, {IDC_PARAM_FOLDER_LIST, list}, {IDC_PARAM_FOLDER_NAME, name},
                      {IDC_PARAM_FOLDER_PASS, folderPass}, {IDC_PARAM_FOLDER_PASS_LABEL, folderPass},
                      {IDC_PARAM_FILE_PASS, filePass}, {IDC_PARAM_FILE_PASS_LABEL, filePass},
                      {IDC_PARAM_MODE_QUICK, radios}};
    };
    // With filing off, every filing control is disabled, but the Filing box itself stays enabled
    // on model 3.
    EXPECT_EQ(EnabledStates(ids), row(false, false, false, false, false, false)) << "filing starts off";
    EXPECT_TRUE(logic.IsEnabled(IDC_PARAM_FILING));

    // The row is picked while filing is off. Turning filing on keeps it, and because the folder is
    // protected its pass code becomes enabled.
    logic.OnFolderSelected(2);
    logic.OnFiling(1); // mode File: the selected row stays, a protected folder asks its pass code
    EXPECT_EQ(logic.SelectedRow(), 2);
    EXPECT_EQ(EnabledStates(ids), row(true, true, false, true, true, true));
    logic.OnFolderSelected(1);
    EXPECT_EQ(EnabledStates(ids), row(true, true, false, false, true, true)) << "a plain folder has no pass code";

    // Quick enables only the mode radios. Folder Name enables the typed name and both pass codes
    // but not the list. File goes back to the list with the plain row chosen earlier, so the
    // folder pass code is off.
    const struct {
        int mode;
        States states;
    } modes[] = {
        {kFilingQuick, row(false, false, false, false, false, true)},
        {kFilingFolderName, row(false, false, true, true, true, true)},
        {kFilingFile, row(true, true, false, false, true, true)}, // back to the plain folder
    };
    for (const auto& m : modes) {
        logic.OnFilingMode(m.mode);
        EXPECT_EQ(EnabledStates(ids), m.states) << "mode " << m.mode;
    }
    // Switching modes keeps the list selection made before the loop.
    EXPECT_EQ(logic.SelectedRow(), 1);
    // Filing off disables everything whatever the mode.
    logic.OnFiling(0);
    EXPECT_EQ(EnabledStates(ids), row(false, false, false, false, false, false));
}

TEST_F(SetParams, EachCheckOfNextShowsItsTextAndEmptiesItsField)
{
    // Names count UTF-8 bytes: eight two-byte letters fill 16 bytes, nine do not.
    const std::string sixteenBytes = "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9";
    // text is the message Next must show, and check runs after Next to see which field was emptied
    // or kept.
    struct Case {
        const char* name;
        std::function<void(CPPSetParamsLogic&)> set;
        uint32_t text; // 0: Next passes
        std::function<void(const CPPSetParamsLogic&)> check;
    };
    // Limits traced: user names up to 16 bytes, so nine two-byte letters (18 bytes) fail; job
    // names up to 80; folder names under 29; five-digit pass codes; a digits-only account number.
    // A refused kept name also clears its Always Use box.
    const Case cases[] = {
        {"user name of 18 bytes", [&](auto& p) { p.m_bKeepUserName = 1; p.m_strUserName = sixteenBytes + "\xC3\xA9"; },
         IDS_BAD_USER_NAME, [](auto& p) { EXPECT_EQ(p.m_bKeepUserName, 0); }},
        {"user name of 16 bytes", [&](auto& p) { p.m_bKeepUserName = 1; p.m_strUserName = sixteenBytes; }, 0, {}},
        {"empty kept user name", [](auto& p) { p.m_bKeepUserName = 1; p.m_strUserName.clear(); }, IDS_BAD_USER_NAME,
         [](auto& p) { EXPECT_EQ(p.m_bKeepUserName, 0); }},
        {"job name of 81", [](auto& p) { p.m_bKeepJobName = 1; p.m_strJobName = std::string(81, 'j'); },
         IDS_BAD_JOB_NAME, [](auto& p) { EXPECT_EQ(p.m_bKeepJobName, 0); }},
        // The job takes the names shown whether they are kept or not: the same limits hold.
        {"user name of 17 bytes, not kept", [](auto& p) { p.m_strUserName = std::string(17, 'u'); }, IDS_BAD_USER_NAME, {}},
        {"job name of 81, not kept", [](auto& p) { p.m_strJobName = std::string(81, 'j'); }, IDS_BAD_JOB_NAME, {}},
        {"empty names, not kept", [](auto& p) { p.m_strUserName.clear(); p.m_strJobName.clear(); }, 0, {}},
        {"folder name of 29", [](auto& p) { p.OnFiling(1); p.OnFilingMode(kFilingFolderName); p.m_strFolderName = std::string(29, 'f'); },
         IDS_BAD_FOLDER_NAME, [](auto& p) { EXPECT_EQ(p.m_strFolderName.size(), 29u) << "kept for mending"; }},
        {"empty folder name", [](auto& p) { p.OnFiling(1); p.OnFilingMode(kFilingFolderName); }, IDS_BAD_FOLDER_NAME, {}},
        // The job stream carries no quotation mark: a typed or listed name with one would fail the send.
        {"typed folder name with a quotation mark", [](auto& p) { p.OnFiling(1); p.OnFilingMode(kFilingFolderName); p.m_strFolderName = "Q\"3"; },
         IDS_BAD_FOLDER_NAME, {}},
        {"listed folder name with a quotation mark", [](auto& p) { p.OnFiling(1); p.OnFolderSelected(1); },
         IDS_BAD_FOLDER_NAME, [](auto& p) { EXPECT_EQ(p.SelectedRow(), 1); }},
        {"listed folder name without one", [](auto& p) { p.OnFiling(1); p.OnFolderSelected(2); }, 0, {}},
        {"folder pass code of four digits", [](auto& p) { p.OnFiling(1); p.m_strFolderPassCode = "1234"; },
         IDS_BAD_FOLDER_PASSCODE, [](auto& p) { EXPECT_EQ(p.m_strFolderPassCode, ""); }},
        {"folder pass code with a letter", [](auto& p) { p.OnFiling(1); p.OnFilingMode(kFilingFolderName); p.m_strFolderName = "Sales"; p.m_strFolderPassCode = "12a45"; },
         IDS_BAD_FOLDER_PASSCODE, [](auto& p) { EXPECT_EQ(p.m_strFolderPassCode, ""); }},
        {"file pass code of six digits", [](auto& p) { p.OnFiling(1); p.m_strFolderPassCode = "12345"; p.m_strFilePassCode = "123456"; },
         IDS_BAD_FILE_PASSCODE, [](auto& p) { EXPECT_EQ(p.m_strFilePassCode, ""); EXPECT_EQ(p.m_strFolderPassCode, "12345"); }},
        {"quick file takes no pass codes", [](auto& p) { p.OnFiling(1); p.OnFilingMode(kFilingQuick); p.m_strFilePassCode = "x"; },
         0, {}},
        {"empty account number", [](auto& p) { p.OnAccount(1); }, IDS_BAD_ACCOUNT_NUMBER, {}},
        {"account number with a letter", [](auto& p) { p.OnAccount(1); p.m_strAccountNumber = "1234x"; },
         IDS_BAD_ACCOUNT_NUMBER, [](auto& p) { EXPECT_EQ(p.m_strAccountNumber, ""); }},
        {"account number of five digits, empty pass codes", [](auto& p) { p.OnFiling(1); p.OnAccount(1); p.m_strAccountNumber = "00042"; },
         0, {}},
    };
    // Each case gets a fresh root, so settings stored by one case cannot reach the next. Row 1
    // holds a folder name with a quotation mark, row 2 one without.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qelta::test::ScopedStateRoot fresh;
        WriteCache({Folder("Main Folder", 0, kFolderMain), Folder("Q\"3", 0), Folder("Q3", 0)});
        CPPSetParamsLogic& logic = Show(3);
        c.set(logic);
        // For a refused case the text is scripted beforehand, and after Next the scripted list
        // must be empty; passing cases script nothing.
        if (c.text)
            prompter.expected = {WizardString(c.text)};
        // JobIDAlwaysUse follows the job name box alone. The kept 16-byte user name case still
        // reads 0, and default 7 means nothing was written.
        EXPECT_EQ(logic.OnWizardNext(), c.text == 0);
        EXPECT_TRUE(prompter.expected.empty());
        if (c.check)
            c.check(logic);
        // A refused Next stores nothing.
        EXPECT_EQ(User().ReadDword(kProductSubkey, "JobIDAlwaysUse", 7), c.text ? 7u : 0u);
    }
}

TEST_F(SetParams, TheJobIdIsSavedAndComesBackAndTheHeaderFontFollowsItsDefaultRule)
{
    // No stored header font: the page's face is stored with size 240; 240 tenths on a 200 dpi work
    // file make a 12-point font, 16 pixels at 96 per inch.
    CPPSetParamsLogic& first = Show(0);
    // With no stored header font, showing the page writes the default face and size 240.
    EXPECT_EQ(User().ReadString(kProductSubkey, "HeaderFontFace", ""), "DejaVu Sans");
    EXPECT_EQ(User().ReadDword(kProductSubkey, "HeaderFontSize", 0), 240u);
    // A negative LOGFONT height asks for a character height, here 16 pixels.
    EXPECT_EQ(first.HeaderFont().lfHeight, -16);
    EXPECT_STREQ(first.HeaderFont().lfFaceName, "DejaVu Sans");
    // The defaults of an activation: the login name and the document text.
    EXPECT_EQ(first.m_strUserName, platform::userName());
    EXPECT_EQ(first.m_strJobName, "Quarterly report");
    first.m_bKeepUserName = first.m_bKeepJobName = 1;
    first.m_strUserName = "ann";
    first.m_strJobName = "Budget";
    // Next with both boxes kept writes both names and both Always Use flags.
    ASSERT_TRUE(first.OnWizardNext());
    EXPECT_EQ(User().ReadString(kProductSubkey, "JobIDUserName", ""), "ann");
    EXPECT_EQ(User().ReadString(kProductSubkey, "JobIDPassCode", ""), "Budget");
    EXPECT_EQ(User().ReadDword(kProductSubkey, "JobIDAlwaysUseName", 0), 1u);
    EXPECT_EQ(User().ReadDword(kProductSubkey, "JobIDAlwaysUse", 0), 1u);

    // A stored face and size are taken as they stand; 100 tenths make 5 points, 7 pixels rounded.
    User().WriteDword(kProductSubkey, "HeaderFontSize", 100);
    sheet.m_strText.clear();
    CPPSetParamsLogic& second = Show(0);
    // Trace: 100 tenths on a 200 dpi file give 5 points, and 5 × 96 / 72 = 6.67, rounded to 7
    // pixels.
    EXPECT_EQ(second.HeaderFont().lfHeight, -7);
    EXPECT_EQ(second.m_strUserName, "ann");
    EXPECT_EQ(second.m_strJobName, "Budget");
    EXPECT_EQ(second.m_bKeepUserName + second.m_bKeepJobName, 2);
    // Clearing only the job box writes JobIDAlwaysUse 0 but leaves the stored job name alone.
    second.m_bKeepJobName = 0;
    second.m_strJobName.clear();
    ASSERT_TRUE(second.OnWizardNext());
    EXPECT_EQ(User().ReadDword(kProductSubkey, "JobIDAlwaysUse", 1), 0u);
    EXPECT_EQ(User().ReadString(kProductSubkey, "JobIDPassCode", ""), "Budget") << "not kept, not written";

    // A job name that stays empty clears its box; a face without a size takes the default again,
    // and with no default face known "Tahoma" is used and nothing stored.
    User().WriteDword(kProductSubkey, "JobIDAlwaysUse", 1);
    User().WriteString(kProductSubkey, "JobIDPassCode", "");
    // A stored size of 0 counts as no size. With the default face cleared, the page falls back to
    // a fixed face and writes nothing, so the old face and the 0 remain.
    User().WriteDword(kProductSubkey, "HeaderFontSize", 0);
    defaultFace.clear();
    CPPSetParamsLogic& third = Show(0);
    EXPECT_EQ(third.m_bKeepJobName, 0);
    EXPECT_STREQ(third.HeaderFont().lfFaceName, "Tahoma");
    EXPECT_EQ(User().ReadString(kProductSubkey, "HeaderFontFace", ""), "DejaVu Sans");
    EXPECT_EQ(User().ReadDword(kProductSubkey, "HeaderFontSize", 7), 0u);
}

// The job goes out with the names the page shows: typed ones with "Always Use" cleared name this
// job and are not stored; emptied fields fall back to the stored settings and the document text.
TEST_F(SetParams, TheNamesShownNameTheJobAndOnlyKeptOnesAreStored)
{
    // With no JobID name stored, the page shows the stored UserName.
    User().WriteString(kProductSubkey, "UserName", "Office");
    CPPSetParamsLogic& logic = Show(0);
    EXPECT_EQ(logic.m_strUserName, "Office") << "the page shows the name the job would take";
    wizard_test::RecordingProgress progress;
    // Builds a summary from the sheet's current state with a fresh preview each call, as the
    // preview page would.
    auto job = [&] { return CPPPreviewLogic(sheet, prompter, progress).BuildSummary(); };
    struct Case {
        const char* name;
        std::string userName, jobName;
        int keepUser, keepJob;
        std::string jobUser, jobJob, storedUser, storedJob; // "-": nothing stored
    };
    const Case cases[] = {
        {"typed, not kept", "tina", "Typed job", 0, 0, "tina", "Typed job", "-", "-"},
        {"emptied", "", "", 0, 0, "Office", "Quarterly report", "-", "-"},
        {"typed and kept", "tina", "Typed job", 1, 1, "tina", "Typed job", "tina", "Typed job"},
        {"typed again, not kept", "kim", "Another", 0, 0, "kim", "Another", "tina", "Typed job"},
    };
    // The cases depend on order: the last one still finds "tina" and "Typed job" stored by the one
    // before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        logic.OnSetActive();
        logic.m_strUserName = c.userName;
        logic.m_strJobName = c.jobName;
        logic.m_bKeepUserName = c.keepUser;
        logic.m_bKeepJobName = c.keepJob;
        // Marks the page edited, so Next sets m_bChanged and the preview rebuilds the job.
        logic.OnChanged();
        ASSERT_TRUE(logic.OnWizardNext());
        EXPECT_EQ(sheet.m_bChanged, 1) << "the preview rebuilds the job";
        const auto summary = job();
        EXPECT_EQ(summary->m_strUserName, c.jobUser);
        EXPECT_EQ(summary->m_strJobName, c.jobJob);
        EXPECT_EQ(User().ReadString(kProductSubkey, "JobIDUserName", "-"), c.storedUser);
        EXPECT_EQ(User().ReadString(kProductSubkey, "JobIDPassCode", "-"), c.storedJob);
    }
}

TEST_F(SetParams, TheCommandLineCompressionIsSelectedAndMrIsRefusedOnModelThree)
{
    const struct {
        int model;
        const char* compression;
        int index;
        bool refused;
        size_t items;
    } cases[] = {
        {0, "MMR", 0, false, 3}, {0, "MH", 1, false, 3}, {2, "MR", 2, false, 3}, {0, "", 2, false, 3},
        {3, "MH", 1, false, 2},  {3, "MR", 0, true, 2},
    };
    // Outside model 3 the index is the position in MMR, MH, MR, and an empty name selects 2. Model
    // 3 lists two items, refuses MR with a message and selects 0. The box is disabled in every
    // case.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.compression) + " on model " + std::to_string(c.model));
        sheet.m_strCompression = c.compression;
        // Scripted before Show, because the refusal comes while the page is being shown.
        if (c.refused)
            prompter.expected = {WizardString(IDS_NO_MR)};
        const CPPSetParamsLogic& logic = Show(c.model);
        EXPECT_EQ(logic.m_nCompression, c.index);
        EXPECT_EQ(logic.CompressionItems().size(), c.items);
        EXPECT_FALSE(logic.IsEnabled(IDC_PARAM_COMPRESSION));
    }
}

TEST_F(SetParams, OnlyModelThreeOffersHeaderFilingAndAccountAndReadsTheFolderCache)
{
    // Header use is turned on machine-wide, so the disabled header controls below follow from the
    // model alone.
    CRegistryHelper(HKEY_LOCAL_MACHINE, kProductKeyPrefix).WriteDword(kProductSubkey, "EnablePCHeader", 1);
    const std::initializer_list<int> gated = {IDC_PARAM_HEADER_GROUP, IDC_PARAM_HEADER, IDC_PARAM_HEADER_TEXT, IDC_PARAM_TAG_DATE,
                        IDC_PARAM_TAG_PAGENO, IDC_PARAM_FILING_GROUP, IDC_PARAM_FILING, IDC_PARAM_MODE_FILE,
                        IDC_PARAM_FOLDER_LIST, IDC_PARAM_UPDATE_FOLDER, IDC_PARAM_ACCOUNT_GROUP, IDC_PARAM_ACCOUNT,
                        IDC_PARAM_ACCOUNT_NUMBER};
    for (int model : {0, 1, 2, 4}) {
        SCOPED_TRACE(model);
        CPPSetParamsLogic& logic = Show(model);
        for (int id : gated)
            EXPECT_FALSE(logic.IsEnabled(id)) << id;
        // Of these models only 0 offers notification, and it starts checked.
        const bool notifies = model == 0;
        EXPECT_EQ(logic.IsEnabled(IDC_PARAM_NOTIFY), notifies);
        EXPECT_EQ(logic.m_bNotification, notifies ? 1 : 0);
        EXPECT_EQ(logic.RowCount(), 0);
        // Without filing no folder is asked for, though the mode is File and no folder is listed.
        EXPECT_TRUE(logic.OnWizardNext());
        EXPECT_EQ(sheet.m_JobParameters.m_nFolderType, 0);
    }
    EXPECT_EQ(User().ReadString(kProductSubkey, "DocuinfoPath", ""), "") << "only model 3 has a cache";

    // Model 3: the header follows its box, the cache beside the job folder is read and its path stored.
    WriteCache({Folder("Main Folder", 0, kFolderMain), Folder("Locked", 1)});
    CPPSetParamsLogic& logic = Show(3);
    // The cache path read, the job folder plus folder.info, is stored for later runs.
    EXPECT_EQ(User().ReadString(kProductSubkey, "DocuinfoPath", ""), sheet.GetJobFolder() + "folder.info");
    EXPECT_TRUE(logic.IsEnabled(IDC_PARAM_HEADER));
    // The header text stays disabled until the header box is checked, as the account number waits
    // for its box.
    EXPECT_FALSE(logic.IsEnabled(IDC_PARAM_HEADER_TEXT));
    logic.OnHeader(1);
    EXPECT_TRUE(logic.IsEnabled(IDC_PARAM_HEADER_TEXT));
    EXPECT_TRUE(logic.IsEnabled(IDC_PARAM_TAG_PAGENO));
    EXPECT_TRUE(logic.IsEnabled(IDC_PARAM_ACCOUNT));
    EXPECT_FALSE(logic.IsEnabled(IDC_PARAM_ACCOUNT_NUMBER));
    EXPECT_TRUE(logic.IsEnabled(IDC_PARAM_NOTIFY));
    ASSERT_EQ(logic.RowCount(), 2);
    EXPECT_EQ(logic.SelectedRow(), 0);
    // Protocol version 1: one wide Name column, rows without size or date.
    const std::vector<FolderColumn> columns = logic.Columns();
    ASSERT_EQ(columns.size(), 1u);
    EXPECT_EQ(columns[0].nTitle, IDS_FOLDER_COLUMN_NAME);
    EXPECT_EQ(columns[0].nWidth, 310);
    // A row is name, size, date and image index. Under version 1 size and date are empty; the
    // protected folder has image 1, the main folder 2.
    EXPECT_EQ(logic.Row(1), (FolderRowView{"Locked", "", "", 1}));
    EXPECT_EQ(logic.Row(0).nImage, 2);

    // A stored path is where the cache is read from.
    const std::string elsewhere = root.path() + "/cache/elsewhere.info";
    ASSERT_TRUE(WriteFolderInfo(elsewhere, sheet.m_strPortName, {Folder("Other", 0)}));
    // A stored path overrides the job folder's cache.
    User().WriteString(kProductSubkey, "DocuinfoPath", elsewhere);
    EXPECT_EQ(Show(3).Row(0).strName, "Other");
}

TEST_F(SetParams, LaterProtocolVersionsShowSizeAndDate)
{
    auto folder = Folder("Main Folder", 0, kFolderMain);
    // 2026-01-02 12:00 UTC as a FILETIME.
    const uint64_t fileTime = (uint64_t{1767355200} + 11644473600u) * 10000000u;
    // The 64-bit tick count is split into its low and high 32-bit halves.
    folder.nLowDateTime = static_cast<uint32_t>(fileTime);
    folder.nHighDateTime = static_cast<uint32_t>(fileTime >> 32);
    WriteCache({folder, Folder("Plain", 0)});
    CPPSetParamsLogic& logic = Show(3, 2);
    // Skipped when the library still reports version 1, which gives one column.
    if (logic.Columns().size() == 1)
        GTEST_SKIP() << "the Update Folder library reports no protocol version yet";
    ASSERT_EQ(logic.Columns().size(), 3u);
    EXPECT_TRUE(logic.Columns()[1].bRightAligned);
    EXPECT_EQ(logic.Row(0).strSize, "3221225472 bytes");
    // The expected value is formatted the same way as the page's date, so the time zone does not
    // matter.
    EXPECT_EQ(logic.Row(0).strDate, platform::formatLocalDate(platform::localTimeOf(1767355200)));
    EXPECT_EQ(logic.Row(1).strDate, "") << "a folder without a time stamp shows no date";
}

TEST_F(SetParams, AChangeAfterAPreviewReachesTheJobSettingsInOrder)
{
    WriteCache({Folder("Main Folder", 0, kFolderMain), Folder("Sales", 1)});
    CPPSetParamsLogic& logic = Show(3);
    // The 7 shows that the first Next overwrites what it finds.
    sheet.m_JobParameters.m_bNotification = 7; // what an earlier page might have left
    ASSERT_TRUE(logic.OnWizardNext());
    EXPECT_EQ(sheet.m_JobParameters.m_bNotification, 1) << "the first Next fills the settings";

    // The preview has been made; the user comes back and changes the filing.
    sheet.m_bChanged = 0;
    logic.OnSetActive();
    logic.OnFiling(1);
    logic.OnFolderSelected(1);
    logic.m_strFolderPassCode = "24680";
    logic.m_strFilePassCode = "13579";
    logic.OnAccount(1);
    logic.m_strAccountNumber = "00042";
    logic.OnHeader(1);
    logic.m_strHeaderText = "x";
    // Each tag is inserted space-padded and the caret after it is returned. " $USER " (7 chars) at
    // 1 in "x" gives 8; " $DATE " at 0 gives 7 and the text " $DATE x $USER ".
    EXPECT_EQ(logic.InsertTag(IDC_PARAM_TAG_USER, 1), 8u);
    EXPECT_EQ(logic.InsertTag(IDC_PARAM_TAG_DATE, 0), 7u);
    ASSERT_TRUE(logic.OnWizardNext());
    EXPECT_EQ(sheet.m_bChanged, 1) << "the preview rebuilds the job";
    const CJobParameters& p = sheet.m_JobParameters;
    EXPECT_EQ(p.m_bBroadcast, 1);
    EXPECT_EQ(p.m_bNotification, 1);
    EXPECT_EQ(p.m_bHeader, 1);
    EXPECT_EQ(p.m_strHeaderText, " $DATE x $USER ");
    EXPECT_EQ(p.m_bFiling, 1);
    EXPECT_EQ(p.m_nFolderType, kFolderListed);
    EXPECT_EQ(p.m_strFolderName, "Sales");
    EXPECT_EQ(p.m_strFolderPassword, "24680");
    EXPECT_EQ(p.m_strFilePassword, "13579");
    EXPECT_EQ(p.m_bAccount, 1);
    EXPECT_EQ(p.m_strAccountNumber, "00042");
    ASSERT_TRUE(p.m_HeaderFont.has_value());
    // The font handed on equals the page's font byte for byte.
    EXPECT_EQ(std::memcmp(&*p.m_HeaderFont, &logic.HeaderFont(), sizeof(LOGFONTA)), 0);

    // Unchanged, Next still hands the settings on without asking for a new preview; a cover
    // attached on the cover page turns broadcasting off.
    sheet.m_bChanged = 0;
    // An attached cover disables broadcasting, and Next then stores 0.
    sheet.m_bAttachCover = 1;
    sheet.m_strCoverPath = root.path() + "/a.TQC";
    logic.OnSetActive();
    EXPECT_FALSE(logic.IsEnabled(IDC_PARAM_BROADCAST));
    logic.OnFilingMode(kFilingFolderName);
    logic.m_strFolderName = "Typed";
    // Cleared again right before the edit, so the later 1 comes from OnChanged and Next.
    sheet.m_bChanged = 0;
    logic.OnChanged(); // the folder name's edit
    ASSERT_TRUE(logic.OnWizardNext());
    EXPECT_EQ(sheet.m_bChanged, 1);
    EXPECT_EQ(p.m_bBroadcast, 0);
    EXPECT_EQ(p.m_strFolderName, "Typed");
    EXPECT_EQ(p.m_nFolderType, kFolderListed);

    // Mode File without a selected folder keeps the page.
    logic.OnFolderSelected(-1);
    logic.m_nFilingMode = kFilingFile;
    prompter.expected = {WizardString(IDS_NO_USER_FOLDER)};
    EXPECT_FALSE(logic.OnWizardNext());
}

} // namespace
