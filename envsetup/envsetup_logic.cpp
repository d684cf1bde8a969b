/*
 * Holds the values and rules behind the environment sheet, apart from any widget. The header logic
 * reads the font, the user name and the FAX number from the current user's settings and writes
 * them back on apply. The printer logic reads devicelistlib's list on a worker thread (Question),
 * splits each "model:name:location" entry into a sortable row and marks the stored user printer.
 * CEnvsetupLogic::Apply checks the printer choice first, then saves the header, then writes the
 * printer settings, and records which page failed. A page whose logic never ran OnInitDialog is
 * skipped by Apply.
 */
#include "envsetup/envsetup_logic.h"

#include "common/prompter.h"
#include "common/registry_helper.h"
#include "common/resource_locale.h"
#include "devicelist/devicelist.h"
#include "platform/registry.h"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace {

// Every header value is read and written under kProductKeyPrefix in the current user's hive.
CRegistryHelper UserSettings() { return CRegistryHelper(HKEY_CURRENT_USER, kProductKeyPrefix); }

bool AllDigits(const std::string& text)
{
    // An empty string does not count as digits, so an empty cell always sorts as text.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
}

// Maps the any-sign result of compare to -1, 0 or 1.
int Sign(int value) { return (value > 0) - (value < 0); }

} // namespace

std::string EnvString(uint32_t nId) { return LoadResourceString(nId); }

PrinterEntry SplitPrinterEntry(const std::string& strEntry)
{
    // Only the first two colons split the entry. "Qelta  MX-7:qelta_listed:Room 3: shelf 2" gives
    // model "Qelta  MX-7", name "qelta_listed" and location "Room 3: shelf 2". With no colon the
    // whole text is the model, and with one colon the location stays empty.
    PrinterEntry entry;
    const size_t first = strEntry.find(':');
    entry.strModel = strEntry.substr(0, first);
    if (first == std::string::npos)
        return entry;
    const size_t second = strEntry.find(':', first + 1);
    entry.strName = strEntry.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    if (second != std::string::npos)
        entry.strLocation = strEntry.substr(second + 1);
    return entry;
}

int CompareColumnTexts(const std::string& a, const std::string& b)
{
    // Example: for "007" and "10", x is "7" and y is "10", so the shorter x gives -1. An all-zero
    // text such as "000" becomes an empty view, so it equals "0".
    if (AllDigits(a) && AllDigits(b)) {
        // Leading zeros do not count; then the longer number is the larger, and digits of equal
        // length compare as text.
        const std::string_view x = std::string_view(a).substr(std::min(a.find_first_not_of('0'), a.size()));
        const std::string_view y = std::string_view(b).substr(std::min(b.find_first_not_of('0'), b.size()));
        if (x.size() != y.size())
            return x.size() < y.size() ? -1 : 1;
        return Sign(x.compare(y));
    }
    // Otherwise the texts compare case-insensitively, character by character, and a prefix comes
    // first. So "abc" comes before "ABCd", and a mixed pair such as "10" and "9a" orders by '1'
    // against '9'.
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const int ca = std::tolower(static_cast<unsigned char>(a[i]));
        const int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// ---- Header Setting ----

CPPHeaderLogic::CPPHeaderLogic(IPrompter& prompter, DefaultFace defaultFace)
    : m_Prompter(prompter), m_DefaultFace(std::move(defaultFace))
{
}

void CPPHeaderLogic::OnInitDialog()
{
    const HeaderFontSetting font = ReadHeaderFontSetting(m_DefaultFace);
    m_strFace = font.strFace;
    m_nSize = font.nSize;
    const CRegistryHelper user = UserSettings();
    // The name and the number are empty when nothing is stored.
    m_strUserName = user.ReadString(kProductSubkey, kHeaderUserNameValue, "");
    m_strTelNumber = user.ReadString(kProductSubkey, kHeaderTelNumberValue, "");
    // Reading clears the modified flag, so a freshly read page alone does not enable Apply, and
    // m_bInitialized lets CEnvsetupLogic::Apply include this page.
    m_bModified = false;
    m_bInitialized = true;
}

void CPPHeaderLogic::OnSelectFont()
{
    const std::optional<FontChoice> chosen = m_Prompter.ChooseFont({m_strFace, m_nSize, 400});
    // A cancelled chooser, an empty face or a size of zero or less leaves the face, the size and
    // the modified flag as they were.
    if (!chosen || chosen->strFace.empty() || chosen->nSize <= 0)
        return;
    m_strFace = chosen->strFace;
    m_nSize = chosen->nSize;
    m_bModified = true;
}

bool CPPHeaderLogic::OnApply()
{
    // The size stays in tenths: a size the user did not change is written back unchanged.
    const CRegistryHelper user = UserSettings();
    // The writes stop at the first failure, so values earlier in the chain may already be stored
    // when a later one fails.
    const bool saved = user.WriteString(kProductSubkey, kHeaderUserNameValue, m_strUserName)
                       && user.WriteString(kProductSubkey, kHeaderTelNumberValue, m_strTelNumber)
                       && user.WriteString(kProductSubkey, kHeaderFontFaceValue, m_strFace)
                       && user.WriteDword(kProductSubkey, kHeaderFontSizeValue, static_cast<uint32_t>(m_nSize));
    // The error text is cleared on success, so SaveError always describes the last apply.
    m_strSaveError = saved ? std::string() : platform::registryLastError();
    if (saved)
        m_bModified = false;
    return saved;
}

// ---- Printer Setting ----

const std::string& PrinterRow::Text(int nColumn) const
{
    // Columns 1 and 2 are model and location, and any other number falls back to the name.
    switch (nColumn) {
    case 1: return strModel;
    case 2: return strLocation;
    default: return strName;
    }
}

// A question to the print system about its printers, asked on a thread of its own.
class CPPPrinterLogic::Question {
public:
    struct Answer {
        bool bUpdate = false, bFailed = false;         ///< what was asked; an update that failed
        std::optional<std::vector<std::string>> entries; ///< the list; none when there is none
    };

    Question(bool bUpdate, Wake wake) : m_pShared(std::make_shared<Shared>())
    {
        m_pShared->wake = std::move(wake);
        m_Thread = std::thread([shared = m_pShared, bUpdate] {
            // Only an update can fail. A failed update leaves entries empty, and anything else
            // reads the list.
            Answer answer{bUpdate, bUpdate && !DEVICELISTLIB_UpdatePrinterList(nullptr), std::nullopt};
            if (!answer.bFailed)
                answer.entries = ListedEntries();
            // The answer is stored, waiters are woken and wake is called under the lock. So the
            // destructor's clearing of wake happens either before the call, and no call is made,
            // or after the call returns.
            std::lock_guard lock(shared->mutex);
            shared->answer = std::move(answer);
            shared->changed.notify_all();
            if (shared->wake)
                shared->wake();
        });
    }
    ~Question()
    {
        {
            // Clearing wake under the lock stops a thread that finishes later from calling into
            // the page. The join then waits for the print system's reply before the Question is
            // gone.
            std::lock_guard lock(m_pShared->mutex);
            m_pShared->wake = nullptr;
        }
        m_Thread.join();
    }
    std::optional<Answer> Take()
    {
        std::lock_guard lock(m_pShared->mutex);
        // exchange leaves the answer empty, so each answer is taken once and a second Take returns
        // nullopt.
        return std::exchange(m_pShared->answer, std::nullopt);
    }
    void Wait()
    {
        std::unique_lock lock(m_pShared->mutex);
        // The predicate also covers an answer stored before Wait began and spurious wakeups.
        m_pShared->changed.wait(lock, [this] { return m_pShared->answer.has_value(); });
    }

private:
    // The library's list as it stands (a first update makes one); none when there is none.
    static std::optional<std::vector<std::string>> ListedEntries()
    {
        // A negative count means there is no list. Reading stops at the first index the library
        // cannot give, so the vector may hold fewer entries than count.
        const int count = DEVICELISTLIB_GetNumberOfListedPrinter();
        if (count < 0)
            return std::nullopt;
        std::vector<std::string> entries;
        std::string entry;
        for (int index = 0; index < count && DEVICELISTLIB_GetPrinterList(index, entry); ++index)
            entries.push_back(entry);
        return entries;
    }

    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        std::optional<Answer> answer;
        Wake wake;
    };
    std::shared_ptr<Shared> m_pShared;
    std::thread m_Thread;
};

CPPPrinterLogic::CPPPrinterLogic(IPrompter& prompter) : m_Prompter(prompter) {}

CPPPrinterLogic::~CPPPrinterLogic() = default;

std::vector<PrinterColumn> CPPPrinterLogic::Columns()
{
    // The order here fixes the column numbers 0, 1 and 2 used by PrinterRow::Text and
    // OnColumnClick.
    return {{IDS_COLUMN_NAME, 160}, {IDS_COLUMN_MODEL, 150}, {IDS_COLUMN_LOCATION, 180}};
}

void CPPPrinterLogic::OnInitDialog(Wake wake)
{
    m_bUseUserPrinter = DEVICELISTLIB_GetIsUseUserDefinedPrinter() != 0;
    m_bInitialized = true;
    Ask(false, std::move(wake));
}

void CPPPrinterLogic::Ask(bool bUpdate, Wake wake)
{
    // One question at a time: a request made while asking is dropped along with its wake.
    if (m_pQuestion)
        return;
    // With no wake the caller wants the answer now, so Ask blocks until the thread answers and
    // takes the answer itself.
    const bool bWait = !wake;
    m_pQuestion = std::make_unique<Question>(bUpdate, std::move(wake));
    if (bWait) {
        m_pQuestion->Wait();
        TakeListAnswer();
    }
}

bool CPPPrinterLogic::TakeListAnswer()
{
    std::optional<Question::Answer> answer = m_pQuestion ? m_pQuestion->Take() : std::nullopt;
    if (!answer)
        return false;
    // Dropping the question joins its finished thread and lets the next Ask start.
    m_pQuestion.reset();
    // A failed update keeps the previous m_Entries, so the rows still show the last good listing.
    if (answer->bFailed)
        m_Prompter.MessageBox(EnvString(IDS_UPDATE_FAILED), EnvString(IDS_ENVSETUP_CAPTION), MB_ICONWARNING);
    else
        m_Entries = std::move(answer->entries);
    FillList();
    // After an update, a stored printer that is missing from the rows, or no stored printer at
    // all, marks the page modified so Apply becomes available.
    if (!MarkUserPrinter() && answer->bUpdate)
        m_bModified = true;
    return true;
}

bool CPPPrinterLogic::IsEnabled(int nControlId) const
{
    switch (nControlId) {
    case IDC_PRINTER_LIST:
    case IDC_SET_DEFAULT:
    // The list controls work only while the user printer is in use and no question is pending.
    case IDC_UPDATE_LIST: return m_bUseUserPrinter && !IsAsking();
    default: return true;
    }
}

void CPPPrinterLogic::FillList()
{
    // The selection is remembered by name because the rows are rebuilt in the library's order,
    // which drops any earlier sort. The first row with that name regains it, and the selection is
    // -1 when the name is gone.
    const std::string selected = m_nSelected >= 0 ? m_Rows[static_cast<size_t>(m_nSelected)].strName : std::string();
    m_Rows.clear();
    m_nSelected = -1;
    std::string stored;
    // The stored printer's row gets the user-printer icon.
    const bool hasStored = DEVICELISTLIB_GetUserDefinedPrinter(stored) != 0;
    for (const std::string& entry : m_Entries.value_or(std::vector<std::string>{})) {
        PrinterEntry parts = SplitPrinterEntry(entry);
        PrinterRow row;
        row.nImage = hasStored && parts.strName == stored ? kImageUserPrinter : kImagePrinter;
        row.strName = std::move(parts.strName);
        row.strModel = std::move(parts.strModel);
        row.strLocation = std::move(parts.strLocation);
        if (!selected.empty() && row.strName == selected && m_nSelected < 0)
            m_nSelected = RowCount();
        m_Rows.push_back(std::move(row));
    }
}

std::string CPPPrinterLogic::ListNote() const
{
    // The asking note takes precedence over the no-server note, and neither is shown before
    // OnInitDialog.
    if (IsAsking())
        return EnvString(IDS_ASKING_PRINT_SERVER);
    return m_bInitialized && !m_Entries ? EnvString(IDS_NO_PRINT_SERVER) : std::string();
}

bool CPPPrinterLogic::MarkUserPrinter()
{
    // Every check is cleared first. When the stored name is not listed, the first row is checked
    // anyway, yet the result is still false.
    for (PrinterRow& row : m_Rows)
        row.bChecked = false;
    std::string stored;
    if (!DEVICELISTLIB_GetUserDefinedPrinter(stored))
        return false; // nothing chosen yet: no row looks chosen
    const auto found = std::find_if(m_Rows.begin(), m_Rows.end(), [&](const PrinterRow& r) { return r.strName == stored; });
    if (found != m_Rows.end()) {
        found->bChecked = true;
        return true;
    }
    if (!m_Rows.empty())
        m_Rows.front().bChecked = true;
    return false;
}

void CPPPrinterLogic::OnUpdateList(Wake wake) { Ask(true, std::move(wake)); }

void CPPPrinterLogic::OnSetAsDefault()
{
    if (m_nSelected < 0)
        return; // an empty name would leave the wizard without a printer at every start
    DEVICELISTLIB_SetUserDefinedPrinter(m_Rows[static_cast<size_t>(m_nSelected)].strName);
    // Rebuilding re-reads the stored name, so the icons and the check follow the new default, and
    // the selection is kept by name.
    FillList();
    MarkUserPrinter();
}

void CPPPrinterLogic::OnUseUserPrinter(bool bChecked)
{
    m_bUseUserPrinter = bChecked;
    m_bModified = true;
}

void CPPPrinterLogic::OnColumnClick(int nColumn)
{
    if (nColumn < 0 || nColumn > 2)
        return;
    // A click on a new column sets reverse, so that column first sorts with larger texts first,
    // and each further click on it flips the order.
    m_bReverse = nColumn != m_nSortColumn ? true : !m_bReverse;
    m_nSortColumn = nColumn;
    const std::string selected = m_nSelected >= 0 ? m_Rows[static_cast<size_t>(m_nSelected)].strName : std::string();
    // The stable sort keeps rows with equal texts in their previous relative order.
    std::stable_sort(m_Rows.begin(), m_Rows.end(), [&](const PrinterRow& a, const PrinterRow& b) {
        const int order = CompareColumnTexts(a.Text(nColumn), b.Text(nColumn));
        return m_bReverse ? order > 0 : order < 0;
    });
    if (m_nSelected >= 0) {
        const auto at = std::find_if(m_Rows.begin(), m_Rows.end(), [&](const PrinterRow& r) { return r.strName == selected; });
        // The selection follows its name to its new place, at the first row with that name.
        m_nSelected = static_cast<int>(at - m_Rows.begin());
    }
}

bool CPPPrinterLogic::HasPrinterChoice() const
{
    std::string stored;
    // A choice exists when the user printer is off, a row is selected or a printer name is already
    // stored.
    return !m_bUseUserPrinter || m_nSelected >= 0 || DEVICELISTLIB_GetUserDefinedPrinter(stored) != 0;
}

void CPPPrinterLogic::OnApply()
{
    // The flag is always written, but a name only when the user printer is on and a row is
    // selected. The rebuild that follows refreshes the icons and the check.
    DEVICELISTLIB_SetIsUseUserDefinedPrinter(m_bUseUserPrinter ? 1 : 0);
    if (m_bUseUserPrinter && m_nSelected >= 0)
        DEVICELISTLIB_SetUserDefinedPrinter(m_Rows[static_cast<size_t>(m_nSelected)].strName);
    FillList();
    MarkUserPrinter();
    m_bModified = false;
}

// ---- the sheet ----

CEnvsetupLogic::CEnvsetupLogic(IPrompter& prompter, CPPHeaderLogic::DefaultFace defaultFace)
    : m_Header(prompter, std::move(defaultFace)), m_Printer(prompter), m_Prompter(prompter)
{
}

bool CEnvsetupLogic::CanApply() const { return m_Header.IsModified() || m_Printer.IsModified(); }

bool CEnvsetupLogic::Apply()
{
    // The wizard would warn at every start of a default printer that names none.
    if (m_Printer.IsInitialized() && !m_Printer.HasPrinterChoice()) {
        m_nFailedPage = IDD_PRINTER_SETTING;
        m_Prompter.MessageBox(EnvString(IDS_CHOOSE_PRINTER), EnvString(IDS_ENVSETUP_CAPTION), MB_ICONWARNING);
        return false;
    }
    // The header is saved before the printer settings, so a failed header save leaves the printer
    // settings unwritten.
    if (m_Header.IsInitialized() && !m_Header.OnApply()) {
        m_nFailedPage = IDD_HEADER_SETTING;
        std::string text = EnvString(IDS_SAVE_FAILED);
        // Only the first "%s" in the message is replaced by the save error.
        if (const size_t at = text.find("%s"); at != std::string::npos)
            text.replace(at, 2, m_Header.SaveError());
        m_Prompter.MessageBox(text, EnvString(IDS_ENVSETUP_CAPTION), MB_ICONERROR);
        return false;
    }
    if (m_Printer.IsInitialized())
        m_Printer.OnApply();
    return true;
}

int RunEnvsetup(IEnvsetupRunner& runner)
{
    CSDLocale locale("", kEnvsetupModuleCode);
    if (!locale.StartWithLocale(CSDLocale::PickStartLocale()))
        return 1; // no usable language
    // Restore clears the resource locale on every exit from this point, including one by an
    // exception from Run.
    struct Restore {
        ~Restore() { SetCurrentResourceLocale(nullptr); }
    } restore;
    runner.Run();
    return 0;
}
