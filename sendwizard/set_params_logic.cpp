/*
 * Holds the state and rules of the wizard page for send parameters: header text and font, filing
 * into a device folder, account number, and the job's Job ID names. Each handler changes fields
 * and records control states in m_Enabled through Enable, driven by the sheet's model type; only
 * model 3 gets filing, the account and possibly the header. OnInitDialog sets the starting states
 * and loads the folder list, and OnSetActive refreshes the broadcast state and the Job ID names
 * from the user's registry settings. OnWizardNext validates the fields, saves the kept names, and
 * copies the settings into the sheet's job parameters. Columns and Row present the folder list,
 * which CFolderUpdate can refresh.
 */
#include "sendwizard/set_params_logic.h"

#include "common/prompter.h"
#include "common/registry_helper.h"
#include "jobbuilder/stream_values.h"
#include "platform/system_info.h"
#include "platform/text.h"
#include "sendwizard/preview_page_logic.h"
#include "sendwizard/select_dest_logic.h"
#include "sendwizard/wizard_strings.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>

namespace {

// The controls that the filing box enables and disables.
constexpr int kFilingControls[] = {IDC_PARAM_MODE_QUICK, IDC_PARAM_MODE_FILE,       IDC_PARAM_MODE_NAME,
                                   IDC_PARAM_FOLDER_LIST, IDC_PARAM_UPDATE_FOLDER,  IDC_PARAM_FOLDER_PASS_LABEL,
                                   IDC_PARAM_FOLDER_PASS, IDC_PARAM_FILE_PASS_LABEL, IDC_PARAM_FILE_PASS,
                                   IDC_PARAM_FOLDER_NAME};

// The controls that follow the header box, and the ones disabled with the header.
constexpr int kHeaderControls[] = {IDC_PARAM_HEADER_TEXT, IDC_PARAM_TAG_DATE, IDC_PARAM_TAG_USER, IDC_PARAM_TAG_TELNO,
                                   IDC_PARAM_TAG_PAGENO};

// Everything a model type without the header and filing disables.
constexpr int kHeaderAndFilingControls[] = {
    IDC_PARAM_HEADER_GROUP, IDC_PARAM_HEADER,      IDC_PARAM_HEADER_TEXT, IDC_PARAM_TAG_DATE,
    IDC_PARAM_TAG_USER,     IDC_PARAM_TAG_TELNO,   IDC_PARAM_FILING_GROUP, IDC_PARAM_FILING,
    IDC_PARAM_MODE_QUICK,   IDC_PARAM_MODE_FILE,   IDC_PARAM_MODE_NAME,   IDC_PARAM_FOLDER_NAME,
    IDC_PARAM_FOLDER_LIST,  IDC_PARAM_UPDATE_FOLDER, IDC_PARAM_FOLDER_PASS_LABEL, IDC_PARAM_FOLDER_PASS,
    IDC_PARAM_FILE_PASS_LABEL, IDC_PARAM_FILE_PASS};

// Which controls each filing mode enables (Quick File, File, Folder Name).
struct ModeRule {
    // The control whose enabled state a filing mode decides.
    int nControlId;
    // Indexed by filing mode: 0 Quick File, 1 File, 2 Folder Name.
    bool bModes[3];
};
// Controls not listed here follow only the filing box. In Quick File mode every listed control is
// disabled.
constexpr ModeRule kModeTable[] = {
    {IDC_PARAM_UPDATE_FOLDER, {false, true, false}},   {IDC_PARAM_FOLDER_LIST, {false, true, false}},
    {IDC_PARAM_FOLDER_NAME, {false, false, true}},     {IDC_PARAM_FOLDER_PASS_LABEL, {false, true, true}},
    {IDC_PARAM_FOLDER_PASS, {false, true, true}},      {IDC_PARAM_FILE_PASS_LABEL, {false, true, true}},
    {IDC_PARAM_FILE_PASS, {false, true, true}},
};

// The tags the four tag buttons insert.
constexpr const char* kTags[] = {" $DATE ", " $USER ", " $TELNO ", " $PAGENO "};

// Seconds between 1601-01-01 and 1970-01-01.
constexpr int64_t kFileTimeEpochSeconds = 11644473600;

// The user's default Job ID names are kept under the product's key.
const CRegistryHelper& UserSettings()
{
    // Built once, on the first call, and shared by every later call.
    static const CRegistryHelper user(HKEY_CURRENT_USER, kProductKeyPrefix);
    return user;
}

// Exactly five digits, or (when allowed) nothing at all.
bool IsPassCode(const std::string& text, bool bEmptyAllowed)
{
    // An empty field passes only when bEmptyAllowed is set; the account number passes false.
    if (text.empty())
        return bEmptyAllowed;
    return text.size() == kPassCodeDigits && platform::isDecimalDigits(text);
}

// Empty text always fails, whatever the limit.
bool FitsLength(const std::string& text, size_t nMaxBytes) { return !text.empty() && text.size() <= nMaxBytes; }

// A FILETIME as a date in the user's short form; empty for a folder without a time stamp.
std::string DateText(uint32_t nLow, uint32_t nHigh)
{
    // A FILETIME counts 100-nanosecond ticks; both halves zero means the folder has no time stamp.
    const uint64_t fileTime = (uint64_t{nHigh} << 32) | nLow;
    if (fileTime == 0)
        return {};
    // Ticks become whole seconds, then move from the 1601 epoch to the 1970 one. For example,
    // 116444736000000000 ticks is 11644473600 seconds, which gives 0.
    const auto seconds = static_cast<std::time_t>(static_cast<int64_t>(fileTime / 10000000u) - kFileTimeEpochSeconds);
    return platform::formatLocalDate(platform::localTimeOf(seconds));
}

// STRING 615 with the size put in for its "%d" (sizes are unsigned 32-bit).
std::string SizeText(uint32_t nSize)
{
    std::string text = WizardString(IDS_FOLDER_SIZE);
    // Only the first "%d" is replaced. A string without one comes back unchanged.
    const size_t at = text.find("%d");
    if (at != std::string::npos)
        text.replace(at, 2, std::to_string(nSize));
    return text;
}

} // namespace

LOGFONTA MakeHeaderFont(const std::string& strFace, int nSize, int nXResolution)
{
    LOGFONTA font{};
    // A point font: the size in tenths of a point, its height in pixels (rounded) at 96 per inch.
    const int64_t tenths = int64_t{nXResolution} * nSize / 400;
    // 720 is 72 points times 10 tenths, and adding 360 rounds to the nearest pixel: (30 * 96 +
    // 360) / 720 = 4.
    const int64_t pixels = (tenths * kHeaderScreenDpi + 360) / 720;
    // A negative height asks for the character height. The clamp keeps the value in int32 range
    // and turns negative input into 0.
    font.lfHeight = -static_cast<int32_t>(std::clamp<int64_t>(pixels, 0, INT32_MAX));
    font.lfCharSet = 1; // the default character set
    // The face is cut at a UTF-8 character boundary, leaving room for the terminator that the
    // zeroed struct already holds.
    const std::string_view face = platform::utf8Prefix(strFace, sizeof font.lfFaceName - 1);
    std::memcpy(font.lfFaceName, face.data(), face.size());
    return font;
}

CPPSetParamsLogic::CPPSetParamsLogic(CPSMainuiLogic& sheet, IPrompter& prompter, CFolderUpdate& update,
                                     DefaultFace defaultFace)
    : m_Sheet(sheet), m_Prompter(prompter), m_Update(update), m_DefaultFace(std::move(defaultFace))
{
    // The compression choice is the command line's; the page shows it nowhere.
    Enable(IDC_PARAM_COMPRESSION_GROUP, false);
    Enable(IDC_PARAM_COMPRESSION, false);
}

bool CPPSetParamsLogic::IsEnabled(int nControlId) const
{
    const auto it = m_Enabled.find(nControlId);
    // A control never passed to Enable counts as enabled.
    return it == m_Enabled.end() || it->second;
}

void CPPSetParamsLogic::Warn(uint32_t nTextId)
{
    m_Prompter.MessageBox(WizardString(nTextId), WizardString(IDS_CAPTION), MB_ICONEXCLAMATION);
}

void CPPSetParamsLogic::MakeHeaderFont()
{
    const HeaderFontSetting font = ReadHeaderFontSetting(m_DefaultFace);
    m_HeaderFont = ::MakeHeaderFont(font.strFace, font.nSize, m_Sheet.m_nXResolution);
}

void CPPSetParamsLogic::OnInitDialog()
{
    const int model = m_Sheet.m_nModelType;
    const bool filingModel = model == 3;
    MakeHeaderFont();

    m_CompressionItems = {WizardString(IDS_COMPRESSION_MMR), WizardString(IDS_COMPRESSION_MH)};
    // MR compression is offered to every model except 3.
    if (model != 3)
        m_CompressionItems.push_back(WizardString(IDS_COMPRESSION_MR));

    const CRegistryHelper machine(HKEY_LOCAL_MACHINE, kProductKeyPrefix);
    // The header needs model 3 and a nonzero EnablePCHeader in the machine settings; a missing
    // value reads as 0.
    if (filingModel && machine.ReadDword(kProductSubkey, "EnablePCHeader", 0) != 0) {
        Enable(IDC_PARAM_HEADER_GROUP, true);
        Enable(IDC_PARAM_HEADER, true);
        ApplyHeaderBox();
    } else {
        for (int id : {IDC_PARAM_HEADER_GROUP, IDC_PARAM_HEADER})
            Enable(id, false);
        for (int id : kHeaderControls)
            Enable(id, false);
    }

    // Only models 0 and 3 keep notification. For the others it is cleared and disabled.
    if (model != 0 && model != 3) {
        m_bNotification = 0;
        Enable(IDC_PARAM_NOTIFY, false);
    }

    if (filingModel) {
        // ApplyFiling runs before the list is loaded, and ShowFolders then selects the first row
        // by itself. The protocol version is read first because Columns and Row depend on it.
        ApplyFiling();
        m_nProtocolVersion = m_Update.ProtocolVersion();
        m_strFolderInfoPath = FolderInfoPath(m_Sheet.GetJobFolder());
        ShowFolders(ReadFolderInfo(m_strFolderInfoPath, m_Sheet.m_strPortName));
        Enable(IDC_PARAM_ACCOUNT_NUMBER, m_bAccount != 0);
    } else {
        for (int id : kHeaderAndFilingControls)
            Enable(id, false);
        for (int id : {IDC_PARAM_ACCOUNT_GROUP, IDC_PARAM_ACCOUNT, IDC_PARAM_ACCOUNT_NUMBER})
            Enable(id, false);
    }
    // This is marked as changed, so the first Next writes the parameters even when nothing was
    // touched.
    m_bChanged = true;
    // Folder updates are refused until this is set.
    m_bInitialized = true;
}

void CPPSetParamsLogic::OnSelectCompression()
{
    m_nCompression = CompressionCodeOf(m_Sheet.m_strCompression, m_Sheet.m_nModelType, m_Prompter);
}

void CPPSetParamsLogic::OnSetActive()
{
    const int model = m_Sheet.m_nModelType;
    // Whether broadcast is allowed depends on the destinations, the model and whether a cover
    // sheet is attached. When it is not allowed, the box is also unchecked.
    const bool broadcast = CanBroadcast(m_Sheet.m_Destinations, model, m_Sheet.IsCoverAttached());
    if (!broadcast)
        m_bBroadcast = 0;
    Enable(IDC_PARAM_BROADCAST, broadcast);
    if (model == 3)
        Enable(IDC_PARAM_ACCOUNT_NUMBER, m_bAccount != 0);

    const CRegistryHelper& user = UserSettings();
    // Only a stored value of exactly 1 counts as keeping a name.
    m_bKeepJobName = user.ReadDword(kProductSubkey, "JobIDAlwaysUse", 0) == 1 ? 1 : 0;
    m_bKeepUserName = user.ReadDword(kProductSubkey, "JobIDAlwaysUseName", 0) == 1 ? 1 : 0;
    // The names are read again on each activation, so a kept name replaces what the field held.
    if (m_bKeepJobName)
        m_strJobName = user.ReadString(kProductSubkey, "JobIDPassCode", "");
    if (m_bKeepUserName)
        m_strUserName = user.ReadString(kProductSubkey, "JobIDUserName", "");
    // Fallbacks come after the stored names. For example, if JobIDAlwaysUse is 1 but JobIDPassCode
    // is empty and the command line gave no text, the job name stays empty and is no longer kept.
    if (m_strUserName.empty())
        m_strUserName = DefaultJobUserName();
    if (m_strJobName.empty())
        m_strJobName = m_Sheet.m_strText;
    if (m_strJobName.empty())
        m_bKeepJobName = 0;
    if (m_strUserName.empty())
        m_bKeepUserName = 0;
}

bool CPPSetParamsLogic::OnWizardNext()
{
    // The job goes out with the names shown, kept or not; a field left empty is the default's,
    // unless the name is to be kept.
    if ((m_bKeepUserName || !m_strUserName.empty()) && !FitsLength(m_strUserName, kMaxJobUserName)) {
        // A kept name fails here when it is empty or too long; an unkept empty name passes.
        Warn(IDS_BAD_USER_NAME);
        // Clearing the keep flag means a bad name is not written to the registry on a later Next.
        m_bKeepUserName = 0;
        return false;
    }
    if ((m_bKeepJobName || !m_strJobName.empty()) && !FitsLength(m_strJobName, kMaxJobName)) {
        Warn(IDS_BAD_JOB_NAME);
        m_bKeepJobName = 0;
        return false;
    }
    // Pass codes are checked only in the File and Folder Name modes.
    const bool folderMode = m_bFiling && (m_nFilingMode == kFilingFile || m_nFilingMode == kFilingFolderName);
    if (m_bFiling && m_nFilingMode == kFilingFolderName
        && (!FitsLength(m_strFolderName, kMaxFilingFolderName) || !jobcheck::IsQuotableValue(m_strFolderName))) {
        // A typed folder name must fit kMaxFilingFolderName and be quotable in the job stream.
        Warn(IDS_BAD_FOLDER_NAME);
        return false;
    }
    // The device may list a name that the job stream cannot carry: filing into it would fail the send.
    if (m_bFiling && m_nFilingMode == kFilingFile && m_nSelected >= 0 && m_nSelected < RowCount()
        && !jobcheck::IsQuotableValue(m_Folders[static_cast<size_t>(m_nSelected)].strName)) {
        Warn(IDS_BAD_FOLDER_NAME);
        return false;
    }
    if (folderMode && !IsPassCode(m_strFolderPassCode, true)) {
        Warn(IDS_BAD_FOLDER_PASSCODE);
        // The bad code is cleared, so the field comes back empty.
        m_strFolderPassCode.clear();
        return false;
    }
    if (folderMode && !IsPassCode(m_strFilePassCode, true)) {
        Warn(IDS_BAD_FILE_PASSCODE);
        m_strFilePassCode.clear();
        return false;
    }
    if (m_bAccount && !IsPassCode(m_strAccountNumber, false)) {
        // Unlike the pass codes, the account number may not be empty when the account box is on.
        Warn(IDS_BAD_ACCOUNT_NUMBER);
        m_strAccountNumber.clear();
        return false;
    }

    // Nothing reaches the registry until every check above has passed.
    const CRegistryHelper& user = UserSettings();
    if (m_bKeepUserName)
        user.WriteString(kProductSubkey, "JobIDUserName", m_strUserName);
    if (m_bKeepJobName)
        user.WriteString(kProductSubkey, "JobIDPassCode", m_strJobName);
    // The flags are always written, but the names only when kept. Unticking a box stops later
    // reuse and leaves the old string stored.
    user.WriteDword(kProductSubkey, "JobIDAlwaysUseName", static_cast<uint32_t>(m_bKeepUserName));
    user.WriteDword(kProductSubkey, "JobIDAlwaysUse", static_cast<uint32_t>(m_bKeepJobName));
    // The names reach the job even when no other setting changed.
    m_Sheet.m_JobParameters.m_strUserName = m_strUserName;
    m_Sheet.m_JobParameters.m_strJobName = m_strJobName;

    // m_bSettingsChanged stays set once raised, so every later Next reassigns the parameters.
    // m_bChanged is raised again by each edit.
    if (m_bChanged) {
        m_bSettingsChanged = true;
        m_bChanged = false;
        // The preview rebuilds the job from the new settings.
        m_Sheet.m_bChanged = 1;
    }
    if (m_bSettingsChanged) {
        std::string folderName;
        int folderType = 0;
        // A File mode with no row selected stops Next here; the names above have already been
        // stored.
        if (!FolderOfMode(folderName, folderType))
            return false;
        m_Sheet.m_JobParameters.Assign(m_bBroadcast, m_bNotification, m_bHeader, m_strHeaderText, m_bFiling,
                                       folderType, folderName, m_strFolderPassCode, m_strFilePassCode, m_bAccount,
                                       m_strAccountNumber, m_HeaderFont);
    }
    return true;
}

bool CPPSetParamsLogic::FolderOfMode(std::string& strName, int& nType)
{
    // The outputs are reset first, so callers get an empty name and type 0 when no folder is asked
    // for.
    strName.clear();
    nType = 0;
    // Without filing no folder is asked for: the device files nothing.
    if (!m_bFiling || m_nFilingMode == kFilingQuick)
        return true;
    if (m_nFilingMode == kFilingFolderName) {
        strName = m_strFolderName;
        // A typed name is always sent with the kFolderListed type.
        nType = kFolderListed;
        return true;
    }
    if (m_nSelected < 0 || m_nSelected >= RowCount()) {
        Warn(IDS_NO_USER_FOLDER);
        return false;
    }
    const CFilingFolder& folder = m_Folders[static_cast<size_t>(m_nSelected)];
    strName = folder.strName;
    nType = folder.nFolderType;
    return true;
}

void CPPSetParamsLogic::ApplyHeaderBox()
{
    for (int id : kHeaderControls)
        Enable(id, m_bHeader != 0);
}

void CPPSetParamsLogic::OnHeader(int bChecked)
{
    m_bHeader = bChecked ? 1 : 0;
    ApplyHeaderBox();
    m_bChanged = true;
}

void CPPSetParamsLogic::ApplyFiling()
{
    // The box sets every filing control first, then the mode table narrows them. In the reverse
    // order the box would turn back on controls that the mode disables.
    for (int id : kFilingControls)
        Enable(id, m_bFiling != 0);
    ApplyModeTable();
    // File mode needs a selected row, so the folder pass-code controls match that folder's
    // protection.
    if (m_bFiling && m_nFilingMode == kFilingFile)
        EnsureRowSelected();
}

void CPPSetParamsLogic::ApplyModeTable()
{
    // The clamp keeps the bModes index within 0..2.
    const int mode = std::clamp(m_nFilingMode, 0, 2);
    for (const ModeRule& rule : kModeTable)
        Enable(rule.nControlId, m_bFiling && rule.bModes[mode]);
}

void CPPSetParamsLogic::OnFiling(int bChecked)
{
    m_bFiling = bChecked ? 1 : 0;
    ApplyFiling();
    m_bChanged = true;
}

void CPPSetParamsLogic::OnFilingMode(int nMode)
{
    // An out-of-range mode is clamped, for example 5 becomes 2 (Folder Name).
    m_nFilingMode = std::clamp(nMode, 0, 2);
    ApplyModeTable();
    if (m_nFilingMode == kFilingFile)
        EnsureRowSelected();
    m_bChanged = true;
}

void CPPSetParamsLogic::EnsureRowSelected()
{
    if (m_Folders.empty())
        return;
    // The first row, then the one selected before: the earlier selection wins.
    const int before = m_nSelected;
    // With an earlier selection of 3, the rows selected are 0 and then 3. With none, row 0 stays
    // selected. An earlier row now out of range ends up as -1.
    OnFolderSelected(0);
    if (before >= 0)
        OnFolderSelected(before);
}

void CPPSetParamsLogic::OnFolderSelected(int nRow)
{
    // A row outside the list clears the selection to -1.
    m_nSelected = nRow >= 0 && nRow < RowCount() ? nRow : -1;
    // In mode File the folder pass code is asked for only by a protected folder.
    if (m_bFiling && m_nFilingMode == kFilingFile) {
        // Outside File mode these two controls are left as the mode table set them.
        const bool bProtected = m_nSelected >= 0 && m_Folders[static_cast<size_t>(m_nSelected)].bPassword != 0;
        Enable(IDC_PARAM_FOLDER_PASS_LABEL, bProtected);
        Enable(IDC_PARAM_FOLDER_PASS, bProtected);
    }
    m_bChanged = true;
}

void CPPSetParamsLogic::OnAccount(int bChecked)
{
    m_bAccount = bChecked ? 1 : 0;
    Enable(IDC_PARAM_ACCOUNT_NUMBER, m_bAccount != 0);
    m_bChanged = true;
}

std::string CPPSetParamsLogic::TagName(int nButtonId)
{
    // The tag buttons must have consecutive IDs starting at IDC_PARAM_TAG_DATE, in kTags order.
    const int index = nButtonId - IDC_PARAM_TAG_DATE;
    if (index < 0 || index >= static_cast<int>(std::size(kTags)))
        return {};
    const std::string tag = kTags[index];
    // The surrounding spaces are stripped, so " $USER " gives "$USER".
    return tag.substr(1, tag.size() - 2);
}

size_t CPPSetParamsLogic::InsertTag(int nButtonId, size_t nCaret)
{
    const int index = nButtonId - IDC_PARAM_TAG_DATE;
    if (index < 0 || index >= static_cast<int>(std::size(kTags)))
        return nCaret;
    // A caret past the end is moved to the end of the text.
    nCaret = std::min(nCaret, m_strHeaderText.size());
    // Never inside a character.
    while (nCaret > 0 && (static_cast<unsigned char>(m_strHeaderText[nCaret]) & 0xC0) == 0x80)
        --nCaret;
    const std::string tag = kTags[index];
    m_strHeaderText.insert(nCaret, tag);
    m_bChanged = true;
    // For example, a caret at 4 with " $DATE " (7 bytes) returns 11.
    return nCaret + tag.size();
}

void CPPSetParamsLogic::ShowFolders(std::vector<CFilingFolder> folders)
{
    m_Folders = std::move(folders);
    // The new list drops the old selection, and the first row is selected when there is one.
    m_nSelected = -1;
    if (!m_Folders.empty())
        OnFolderSelected(0);
}

void CPPSetParamsLogic::OnUpdateFolder()
{
    m_bChanged = true;
    // The page counts as changed even when the update is skipped. Updates run only for model 3
    // after OnInitDialog.
    if (m_Sheet.m_nModelType != 3 || !m_bInitialized)
        return;
    const FolderUpdateTarget target{m_Sheet.m_strPrinter, m_Sheet.m_strPortName, m_strFolderInfoPath};
    // The update works on a copy, so a failed update keeps the current rows and selection.
    std::vector<CFilingFolder> folders = m_Folders;
    if (m_Update.Update(target, folders))
        ShowFolders(std::move(folders));
}

std::vector<FolderColumn> CPPSetParamsLogic::Columns() const
{
    // With protocol version 1 or lower, only the name column is shown and Row leaves size and date
    // empty.
    if (m_nProtocolVersion <= 1)
        return {{IDS_FOLDER_COLUMN_NAME, 310, false}};
    return {{IDS_FOLDER_COLUMN_NAME, 150, false}, {IDS_FOLDER_COLUMN_SIZE, 80, true}, {IDS_FOLDER_COLUMN_DATE, 80, false}};
}

FolderRowView CPPSetParamsLogic::Row(int nRow) const
{
    FolderRowView view;
    if (nRow < 0 || nRow >= RowCount())
        return view;
    const CFilingFolder& folder = m_Folders[static_cast<size_t>(nRow)];
    view.strName = folder.strName;
    // The image index is 2 for the main folder, 1 for a protected folder and 0 otherwise.
    view.nImage = folder.nFolderType == kFolderMain ? 2 : folder.bPassword != 0 ? 1 : 0;
    if (m_nProtocolVersion > 1) {
        view.strSize = SizeText(folder.nSize);
        view.strDate = DateText(folder.nLowDateTime, folder.nHighDateTime);
    }
    return view;
}
