/*
 * Keeps the phone book editor's document: the folders and the current folder's records, read from
 * an IBookmanagerTool under a progress runner, with observers told before and after each load.
 * Opening another book falls back to the book shown before when the new one is refused. Converter
 * runs are wrapped in backups by CRunBackup: an import keeps only the records the address sheet
 * would accept, and a failed run puts the backup back. New addresses, groups and folders come from
 * the dialogs, are added to the lists, and the tool then reopens the book so it reads what the
 * dialogs wrote.
 */
#include "phonebook/editor/bookmanager_doc.h"

#include "common/resource_locale.h"
#include "common/prompter.h"
#include "phonebook/dialogs/address_validation.h"
#include "phonebook/editor/book_dialogs.h"
#include "phonebook/editor/record_list_logic.h"
#include "platform/bstr.h"
#include "platform/files.h"

#include <algorithm>
#include <filesystem>
#include <thread>

using platform::com::Ptr;

using platform::com::Bstr;

namespace {

// The progress at the end of the folder phase and where the record phase runs to.
constexpr int kFoldersDone = 40;
// The first progress a full load reports; a records-only reload starts at kFoldersDone instead.
constexpr int kStartPercent = 5;

// A value of a record: S_FALSE (the record lacks it) gives an empty text; an error fails.
bool ReadValue(IBookmanagerTool& book, int32_t nID, const char* key, std::string& value)
{
    const Bstr name(key);
    Bstr text;
    const HRESULT hr = book.GetRecordValue(nID, name.get(), text.out());
    if (FAILED(hr))
        return false;
    // S_OK carries the text; any other success code, such as S_FALSE, gives an empty value.
    value = hr == S_OK ? text.ansi() : std::string();
    return true;
}

// An error code that was never set gives "unknown error" rather than an empty message.
std::string ErrorText(const std::error_code& error) { return error ? error.message() : std::string("unknown error"); }

// The book file can be read as a phone book (read only; nothing is written).
bool BookLoads(const std::string& strPath) { return BookRefusal(strPath).empty(); }

// The backup around each run of a converter: a run starts from a fresh backup (the first one was
// taken before the dialog opened); after the run the book is kept when it loads, else put back.
// Once a backup could not be put back it is kept, and no further run may overwrite it. An import
// that is kept keeps only the records the address sheet takes, and the list shows them at once.
class CRunBackup : public IConversionGuard {
public:
    CRunBackup(CQeltapbDoc& doc, IPrompter& prompter, ConverterKind kind) : m_Doc(doc), m_Prompter(prompter), m_Kind(kind)
    {
    }
    bool BeforeRun() override
    {
        // Once a backup could not be put back, every later run is refused with a warning that
        // names it.
        if (m_bKept) {
            m_Prompter.MessageBox(Formatted(IDS_BACKUP_KEPT, {m_Doc.BackupPath()}), LoadResourceString(IDS_EDITOR_TITLE),
                                  MB_ICONWARNING);
            return false;
        }
        // A backup is taken only when none exists. The first run uses the one OnFileConvert took,
        // and AfterRun removes it or puts it back, so each later run takes a fresh one.
        if (!platform::pathExists(platform::nativePath(m_Doc.BackupPath())) && !m_Doc.TakeBackup(m_Prompter))
            return false;
        if (m_Kind == ConverterKind::Import)
            m_Before = m_Doc.AddressIds();
        return true;
    }
    bool AfterRun(bool bSucceeded) override
    {
        // A run is kept only when it succeeded and the book still loads; DiscardIfLoads then
        // removes the backup.
        if (bSucceeded && m_Doc.DiscardIfLoads()) {
            if (m_Kind == ConverterKind::Import) {
                // Refused records are deleted before the reload, so the views never show them.
                const std::vector<RefusedRecord> refused = m_Doc.TakeOutRefused(m_Before);
                m_Doc.ReloadAll();
                if (!refused.empty())
                    m_Prompter.MessageBox(CQeltapbDoc::RefusedText(refused), LoadResourceString(IDS_EDITOR_TITLE),
                                          MB_ICONWARNING);
            }
            return true;
        }
        // A failed run, or a book that no longer loads, is put back from the backup; if that
        // fails, the backup is marked kept.
        if (!m_Doc.RestoreBackup(m_Prompter))
            m_bKept = true;
        return false;
    }
    bool Kept() const { return m_bKept; }

private:
    CQeltapbDoc& m_Doc;
    IPrompter& m_Prompter;
    ConverterKind m_Kind;
    // Ids of fax and Internet-fax records before an import run, so only records the run added are
    // checked.
    std::set<int32_t> m_Before;
    // Set when a restore failed; from then on BeforeRun refuses every run.
    bool m_bKept = false;
};

} // namespace

// Replaces each "%s" in turn with the next argument. The search resumes after the inserted text,
// so a "%s" inside an argument is left alone. Extra arguments are dropped and extra "%s" stay. For
// example, "Open %s in %s" with {"a", "b"} gives "Open a in b".
std::string Formatted(uint32_t id, std::initializer_list<std::string> args)
{
    std::string text = LoadResourceString(id);
    size_t from = 0;
    for (const std::string& arg : args) {
        const size_t at = text.find("%s", from);
        if (at == std::string::npos)
            break;
        text.replace(at, 2, arg);
        from = at + arg.size();
    }
    return text;
}

std::string UnreadableReason(const std::string& strPath)
{
    std::string head;
    std::error_code error;
    // A file whose first byte can be read is readable, giving an empty reason; otherwise the
    // read's error message, or the I/O error message when none was set.
    if (platform::readFilePrefix(platform::nativePath(strPath), head, 1, &error) == platform::ReadStatus::Ok)
        return {};
    return error ? error.message() : std::make_error_code(std::errc::io_error).message();
}

std::string BookRefusal(const std::string& strPath)
{
    // An unreadable file is reported before any attempt to load it as a phone book.
    std::string reason = UnreadableReason(strPath);
    if (!reason.empty())
        return reason;
    CPhoneBook book;
    const mfpif_Halvet_R1::IDocumentPtr doc(createDocument());
    // No document object gives the not-enough-memory message.
    if (!doc)
        return std::make_error_code(std::errc::not_enough_memory).message();
    // A load result of 1 means the book loads; otherwise the reason the loader wrote is returned.
    return book.LoadPhoneBook(strPath, doc, &reason) == 1 ? std::string() : reason;
}

Ptr<IBookmanagerTool> CreateBookTool()
{
    Ptr<IBookmanagerTool> book;
    // The calling thread is initialised for COM when it is not yet; a failed creation returns an
    // empty pointer.
    if (!platform::com::threadInitialized())
        platform::com::initializeThread();
    constexpr uint32_t kContext = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER;
    if (FAILED(platform::com::createInstance(kBookmanagerToolProgId, kContext, book)))
        book.reset();
    return book;
}

CQeltapbDoc::CQeltapbDoc(IBookDialogs& dialogs, IProgressRunner& progress, BookToolFactory factory)
    : m_Dialogs(dialogs), m_Progress(progress), m_Factory(std::move(factory))
{
}

CQeltapbDoc::~CQeltapbDoc() = default;

void CQeltapbDoc::AddObserver(IBookDocObserver* pObserver) { m_Observers.push_back(pObserver); }

void CQeltapbDoc::RemoveObserver(IBookDocObserver* pObserver) { std::erase(m_Observers, pObserver); }

template <typename F>
void CQeltapbDoc::Notify(F&& call)
{
    // Iterates over a copy, so an observer may add or remove observers during the call.
    for (IBookDocObserver* observer : std::vector<IBookDocObserver*>(m_Observers))
        call(*observer);
}

void CQeltapbDoc::SetPathName(const std::string& strPath)
{
    // The dialogs are handed this path: it names the same file whatever the working folder.
    std::error_code error;
    // An empty path stays empty, and a path that cannot be made absolute is kept as given;
    // otherwise it is made absolute and normalised, so "books/../x.pb" in "/w" becomes "/w/x.pb".
    const std::filesystem::path absolute = strPath.empty() ? std::filesystem::path()
                                                           : std::filesystem::absolute(platform::nativePath(strPath), error);
    m_strPathName = error || absolute.empty() ? strPath : absolute.lexically_normal().string();
}

std::string CQeltapbDoc::BookName() const
{
    // Drops the last extension only: "a.b.pb" gives "a.b", and a name whose only dot comes first,
    // such as ".pb", is kept whole.
    std::string name = platform::fileNameOf(m_strPathName);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    return name;
}

void CQeltapbDoc::SelectFolder(int nFolderID)
{
    // Selecting the folder already current reloads nothing.
    if (nFolderID == m_nCurrentFolderID)
        return;
    m_nCurrentFolderID = nFolderID;
    ReloadRecords();
}

void CQeltapbDoc::ReloadAll()
{
    m_Records.clear();
    m_Folders.clear();
    // Reset here; LoadingFolders makes the first folder read the current one.
    m_nCurrentFolderID = 0;
    Load(true);
}

void CQeltapbDoc::ReloadRecords()
{
    m_Records.clear();
    Load(false);
}

bool CQeltapbDoc::Load(bool bAll)
{
    const int hint = bAll ? kHintAll : kHintRecords;
    // The views let go of the deleted items before the worker fills the lists again.
    Notify([&](IBookDocObserver& o) { o.OnUpdate(hint); });
    bool read = true;
    // A non-zero result returns false without the second notification and leaves m_bBookRefused as
    // it was.
    const int result = m_Progress.Run(LoadResourceString(IDS_LOADING_ADDRESS), [&](IProgressSink& sink) {
        sink.Progress(bAll ? kStartPercent : kFoldersDone);
        if (bAll)
            read = LoadingFolders(sink);
        // Only the folder phase decides whether the book counts as read.
        LoadingRecords(sink); // of the folders that were read (none without a book)
        sink.Progress(100);
        // Waits m_Pause after reporting 100 before the runner returns.
        std::this_thread::sleep_for(m_Pause);
        return 0;
    });
    if (result != 0)
        return false;
    if (bAll)
        m_bBookRefused = !read;
    Notify([&](IBookDocObserver& o) { o.OnUpdate(hint); });
    // A book the phone book object cannot read (or no phone book object at all) shows what was
    // read, nothing for a book it cannot open, and the user is told why; the file is left as it is.
    if (!read && m_pPrompter) {
        // With the rule the file broke, when reading it again names one.
        std::string text = Formatted(IDS_BOOK_UNREADABLE, {m_strPathName});
        if (const std::string reason = BookRefusal(m_strPathName); !reason.empty())
            text += "\n" + Formatted(IDS_REFUSAL_REASON, {reason});
        m_pPrompter->MessageBox(text, LoadResourceString(IDS_EDITOR_TITLE), MB_ICONWARNING);
    }
    return read;
}

bool CQeltapbDoc::LoadingFolders(IProgressSink& sink)
{
    // The tool is made once, by the factory; without a factory and without a tool, the book is not
    // read.
    if (!m_pBook && m_Factory)
        m_pBook = m_Factory();
    if (!m_pBook)
        return false;
    IBookmanagerTool& book = *m_pBook.get();
    const Bstr path(m_strPathName);
    // Every full load makes the tool open the current path again.
    if (book.Initiate(path.get()) != S_OK)
        return false;
    int32_t handle = 0, count = 0;
    if (book.FindFolders(&handle, &count) != S_OK)
        return false;
    for (int32_t i = 0; i < count; ++i) {
        int32_t id = 0, type = 0;
        Bstr name;
        if (book.GetFolderID(handle, i, &id) != S_OK)
            return false;
        // The first folder listed becomes the current folder.
        if (i == 0)
            m_nCurrentFolderID = id;
        if (book.GetFolderInfo(id, &type, name.out()) != S_OK)
            return false;
        auto folder = std::make_unique<CFolder>();
        folder->m_nType = type;
        folder->m_nID = id;
        // The root and favorite folders take their names from the resources, not from the book.
        folder->m_strName = type == PB_FOLDER_ROOT       ? LoadResourceString(IDS_ADDRESS_LISTS)
                            : type == PB_FOLDER_FAVORITE ? LoadResourceString(IDS_FAVORITE)
                                                      : name.ansi();
        m_Folders.push_back(std::move(folder));
        // Runs from about 0 to kFoldersDone: with 4 folders the steps are 10, 20, 30 and 40.
        sink.Progress((i * kFoldersDone + kFoldersDone) / count);
    }
    return book.CloseFolders(handle) == S_OK;
}

bool CQeltapbDoc::LoadingRecords(IProgressSink& sink)
{
    if (!m_pBook)
        return false;
    IBookmanagerTool& book = *m_pBook.get();
    int32_t handle = 0, count = 0;
    // Asks for every type; anything other than fax, Internet fax or group is then skipped.
    constexpr int kEveryType = 255;
    if (book.FindRecords(m_nCurrentFolderID, kEveryType, &handle, &count) != S_OK)
        return false;
    constexpr int kRecordSpan = 100 - kFoldersDone;
    for (int32_t i = 0; i < count; ++i) {
        int32_t id = 0, type = -1, parent = 0;
        Bstr name;
        if (book.GetRecordID(handle, i, &id) != S_OK || book.GetRecordInfo(id, &type, name.out(), &parent) != S_OK)
            return false;
        auto address = std::make_unique<CAddress>();
        address->m_nType = type;
        address->m_nID = id;
        address->m_strName = name.ansi();
        std::string fcode, confirm;
        // Any failed read of a fax value stops the loading; records read so far stay in the list.
        if (type == PB_RECORD_FAX) {
            if (!ReadValue(book, id, "faxNumber", address->m_strNumber) || !ReadValue(book, id, "faxFCode", fcode) ||
                !ReadValue(book, id, "faxSubAddress", address->m_strSubAddress) ||
                !ReadValue(book, id, "faxPassCode", address->m_strPassCode))
                return false;
            // Only the exact text "true" turns F-code on.
            address->m_bFCode = fcode == "true" ? 1 : 0;
        } else if (type == PB_RECORD_IFAX) {
            if (!ReadValue(book, id, "mailAddress", address->m_strNumber) ||
                !ReadValue(book, id, "receptionConfirm", confirm))
                return false;
        } else if (type != PB_RECORD_GROUP) {
            // A skipped record reports no progress.
            continue;
        }
        m_Records.push_back(std::move(address));
        // Runs from kFoldersDone to 100 over a span of 60: with 3 records the steps are 60, 80 and
        // 100.
        sink.Progress(kFoldersDone + (i * kRecordSpan + kRecordSpan) / count);
    }
    return book.CloseRecords(handle) == S_OK;
}

void CQeltapbDoc::RemoveRecord(const CAddress* pAddress)
{
    // An item that is not in the list is ignored.
    const int index = IndexOf(pAddress);
    if (index < 0)
        return;
    CAddress* item = m_Records[static_cast<size_t>(index)].get();
    // Observers are told while the item still exists; it is destroyed by the erase that follows.
    Notify([&](IBookDocObserver& o) { o.OnRecordRemoving(item); });
    m_Records.erase(m_Records.begin() + index);
}

int CQeltapbDoc::IndexOf(const CAddress* pAddress) const
{
    for (size_t i = 0; i < m_Records.size(); ++i)
        if (m_Records[i].get() == pAddress)
            return static_cast<int>(i);
    return -1;
}

// The values are copied into the existing item, so pointers the views hold stay valid.
void CQeltapbDoc::UpdateRecord(CAddress* pAddress, const CAddress& values)
{
    *pAddress = values;
    Notify([&](IBookDocObserver& o) { o.OnRecordChanged(pAddress); });
}

bool CQeltapbDoc::MoveRecord(int nRecordID, int nTargetFolderID)
{
    if (!m_pBook)
        return false;
    IBookmanagerTool& book = *m_pBook.get();
    int32_t type = 0, parent = 0, folderType = 0;
    Bstr name, folderName;
    // The move fails unless the record and the target folder can both be read. It moves the record
    // from its current parent and does not change the loaded lists.
    return book.GetRecordInfo(nRecordID, &type, name.out(), &parent) == S_OK &&
           book.GetFolderInfo(nTargetFolderID, &folderType, folderName.out()) == S_OK &&
           book.MoveRecord(nRecordID, parent, nTargetFolderID) == S_OK;
}

void CQeltapbDoc::ReopenBook()
{
    if (!m_pBook)
        return;
    const Bstr path(m_strPathName);
    // Makes the tool read the book again as it now is on disk.
    m_pBook->Initiate(path.get());
}

void CQeltapbDoc::LoadBook()
{
    // A leftover backup is offered before the book is read.
    if (m_pPrompter)
        OfferLeftoverBackup(*m_pPrompter);
    ReloadAll();
}

bool CQeltapbDoc::OpenBookFile(const std::string& strPath)
{
    if (!platform::pathExists(platform::nativePath(strPath)) || platform::isDirectory(platform::nativePath(strPath))) {
        if (m_pPrompter)
            m_pPrompter->MessageBox(Formatted(IDS_BOOK_MISSING, {strPath}), LoadResourceString(IDS_EDITOR_TITLE),
                                    MB_ICONWARNING);
        return false;
    }
    return SwitchBook(strPath);
}

bool CQeltapbDoc::SwitchBook(const std::string& strPath)
{
    // The path shown now, or empty when the current book was refused and nothing real is shown.
    const std::string shown = m_bBookRefused ? std::string() : m_strPathName;
    SetPathName(strPath);
    LoadBook();
    if (!m_bBookRefused)
        return true;
    // As an open that failed: the book shown before stays the one shown.
    if (!shown.empty() && shown != m_strPathName) {
        // Falls back only to a different book that was shown; otherwise the refused book stays
        // open and false is returned.
        SetPathName(shown);
        ReloadAll();
    }
    return false;
}

bool CQeltapbDoc::OfferLeftoverBackup(IPrompter& prompter)
{
    const std::string backup = platform::nativePath(BackupPath());
    // No backup file, or a folder in its place, leaves nothing to offer.
    if (!platform::pathExists(backup) || platform::isDirectory(backup))
        return true;
    if (prompter.MessageBox(Formatted(IDS_LEFTOVER_BACKUP, {m_strPathName, BackupPath()}),
                            LoadResourceString(IDS_EDITOR_TITLE), MB_YESNO | MB_ICONWARNING) != IDYES) {
        // Declining deletes the backup; accepting puts it back and returns whether that worked.
        platform::removeFile(backup);
        return true;
    }
    return RestoreBackup(prompter);
}

bool CQeltapbDoc::TakeBackup(IPrompter& prompter)
{
    std::error_code error;
    // The book is copied atomically over any earlier backup at the backup path.
    if (platform::copyFileAtomic(platform::nativePath(m_strPathName), platform::nativePath(BackupPath()), &error))
        return true;
    prompter.MessageBox(Formatted(IDS_BACKUP_FAILED, {ErrorText(error)}), LoadResourceString(IDS_EDITOR_TITLE),
                        MB_ICONWARNING);
    return false;
}

bool CQeltapbDoc::RestoreBackup(IPrompter& prompter)
{
    const std::string book = platform::nativePath(m_strPathName), backup = platform::nativePath(BackupPath());
    std::error_code error;
    const bool restored = platform::copyFileAtomic(backup, book, &error);
    // The phone book object reads the book as it is now on disk: it must not keep a partial
    // conversion to write over the book with its next change.
    ReopenBook();
    // A restore counts only if the copy worked and the book then loads; otherwise the backup stays
    // and the message names the reason.
    if (restored && BookLoads(book)) {
        platform::removeFile(backup);
        return true;
    }
    prompter.MessageBox(Formatted(IDS_RESTORE_FAILED, {m_strPathName, restored ? "the restored book does not load"
                                                                               : ErrorText(error), BackupPath()}),
                        LoadResourceString(IDS_EDITOR_TITLE), MB_ICONWARNING);
    return false;
}

bool CQeltapbDoc::DiscardIfLoads()
{
    const std::string book = platform::nativePath(m_strPathName);
    // A book that does not load keeps its backup, so the caller can put it back.
    if (!BookLoads(book))
        return false;
    ReopenBook();
    platform::removeFile(platform::nativePath(BackupPath()));
    return true;
}

bool CQeltapbDoc::OnFileConvert(ConverterKind kind, IPrompter& prompter, const ConverterDialog& dialog)
{
    // A backup left by a conversion that did not end is never overwritten unasked.
    if (!OfferLeftoverBackup(prompter) || !TakeBackup(prompter))
        return false;
    // The guard is handed to the dialog callback, which must call BeforeRun and AfterRun around
    // each run.
    CRunBackup guard(*this, prompter, kind);
    const ConverterOutcome outcome = dialog(kind, m_strPathName, m_pBook, guard);
    // A backup that is not kept is removed: the last run already dealt with it, or no run
    // happened. A successful export, or a kept backup, is followed by a full reload.
    if (!guard.Kept())
        platform::removeFile(platform::nativePath(BackupPath())); // taken for a run that never came
    // After a backup that could not be put back the views show the book as it is on disk; an
    // import's runs reloaded as each ended.
    if ((outcome.bSucceeded && kind == ConverterKind::Export) || guard.Kept())
        ReloadAll();
    return true;
}

std::set<int32_t> CQeltapbDoc::AddressIds() const
{
    // Fax and Internet-fax ids across all folders, each id once, even when a record is listed in
    // several folders. Folders or records that cannot be read are skipped.
    std::set<int32_t> ids;
    if (!m_pBook)
        return ids;
    IBookmanagerTool& book = *m_pBook.get();
    std::vector<int32_t> folders;
    int32_t handle = 0, count = 0;
    if (book.FindFolders(&handle, &count) == S_OK) {
        for (int32_t i = 0; i < count; ++i) {
            int32_t id = 0;
            if (book.GetFolderID(handle, i, &id) == S_OK)
                folders.push_back(id);
        }
        book.CloseFolders(handle);
    }
    for (const int32_t folder : folders) {
        if (book.FindRecords(folder, PB_MASK_FAX | PB_MASK_IFAX, &handle, &count) != S_OK)
            continue;
        for (int32_t i = 0; i < count; ++i) {
            int32_t id = 0;
            if (book.GetRecordID(handle, i, &id) == S_OK)
                ids.insert(id);
        }
        book.CloseRecords(handle);
    }
    return ids;
}

std::vector<RefusedRecord> CQeltapbDoc::TakeOutRefused(const std::set<int32_t>& before)
{
    std::vector<RefusedRecord> refused;
    if (!m_pBook)
        return refused;
    IBookmanagerTool& book = *m_pBook.get();
    // Only records added since the snapshot are checked. One the sheet check refuses (a non-zero
    // reason) is deleted, and it is listed only when the deletion succeeded.
    for (const int32_t id : AddressIds()) {
        if (before.contains(id))
            continue;
        int32_t type = -1, parent = 0;
        Bstr name;
        if (book.GetRecordInfo(id, &type, name.out(), &parent) != S_OK)
            continue;
        // The address sheet's own check, for the editor's device class.
        const bool ifax = type == PB_RECORD_IFAX;
        std::string number, fcode, subAddress, passCode;
        ReadValue(book, id, ifax ? "mailAddress" : "faxNumber", number);
        if (!ifax) {
            ReadValue(book, id, "faxFCode", fcode);
            ReadValue(book, id, "faxSubAddress", subAddress);
            ReadValue(book, id, "faxPassCode", passCode);
        }
        const std::string strName = name.ansi();
        // The reason is the text id of the sheet's refusal message, or 0 when the record is
        // accepted.
        const int reason =
            AddressSheetRefusal(kEditorDeviceClass, ifax, strName, number, fcode == "true", subAddress, passCode);
        if (reason == 0 || book.DeleteRecord(id, 1) != S_OK)
            continue;
        refused.push_back({strName, number, reason});
    }
    return refused;
}

std::string CQeltapbDoc::RefusedText(const std::vector<RefusedRecord>& refused)
{
    std::string list;
    // At most kMaxListedRefusals lines, each "name (number): reason"; the rest are counted, so 12
    // refusals with a limit of 10 list 10 and report 2 more.
    for (size_t i = 0; i < refused.size() && i < kMaxListedRefusals; ++i) {
        // One line a record: the reason's own line breaks become blanks.
        std::string reason = LoadResourceString(static_cast<uint32_t>(refused[i].nReason));
        std::replace(reason.begin(), reason.end(), '\n', ' ');
        list += "\n" + refused[i].strName + " (" + refused[i].strNumber + "): " + reason;
    }
    if (refused.size() > kMaxListedRefusals)
        list += "\n" + Formatted(IDS_IMPORT_REFUSED_MORE, {std::to_string(refused.size() - kMaxListedRefusals)});
    return Formatted(IDS_IMPORT_REFUSED, {list});
}

bool CQeltapbDoc::CheckViews()
{
    // Without views, the system-error callback runs when one is set, and false is returned.
    if (!m_bViewsPresent && m_SystemError)
        m_SystemError();
    return m_bViewsPresent;
}

bool CQeltapbDoc::OnFileNewAddress(void* pOwner)
{
    IBookDialogs::NewAddress created;
    // Only a dialog result of 1 means a record was created.
    if (m_Dialogs.CreateNewAddress(m_strPathName, m_nCurrentFolderID, pOwner, created) != 1)
        return false;
    const bool views = CheckViews();
    // Kind 1 is an Internet-fax record, and any other kind a fax record. The record joins the list
    // even without views; observers are told only when views exist.
    auto address = std::make_unique<CAddress>(CAddress{created.nKind == 1 ? PB_RECORD_IFAX : PB_RECORD_FAX, created.nID,
                                                        created.strName, created.strNumber, created.bFCode,
                                                        created.strSubAddress, created.strPassCode});
    CAddress* item = address.get();
    m_Records.push_back(std::move(address));
    if (views)
        Notify([&](IBookDocObserver& o) { o.OnRecordAdded(item); });
    // The tool reads the book again, with the record the dialog wrote.
    ReopenBook();
    return true;
}

bool CQeltapbDoc::OnFileNewGroup(void* pOwner)
{
    std::string name;
    int id = 0;
    if (m_Dialogs.CreateNewGroup(m_strPathName, m_nCurrentFolderID, pOwner, name, id) != 1)
        return false;
    const bool views = CheckViews();
    auto group = std::make_unique<CAddress>(CAddress{PB_RECORD_GROUP, id, name, {}, 0, {}, {}});
    CAddress* item = group.get();
    m_Records.push_back(std::move(group));
    if (views)
        Notify([&](IBookDocObserver& o) { o.OnRecordAdded(item); });
    ReopenBook();
    // After that, the current folder's records are read again, so the list comes from the book and
    // not from the item added above.
    ReloadRecords();
    return true;
}

bool CQeltapbDoc::OnFileNewFolder(void* pOwner)
{
    std::string name;
    int id = 0;
    if (m_Dialogs.CreateNewFolder(m_strPathName, pOwner, name, id) != 1)
        return false;
    const bool views = CheckViews();
    // A new folder is always a user folder.
    m_Folders.push_back(std::make_unique<CFolder>(CFolder{PB_FOLDER_USER, id, name}));
    CFolder* item = m_Folders.back().get();
    // The tree selects the new folder, which makes it current and loads its (empty) records.
    if (views)
        Notify([&](IBookDocObserver& o) { o.OnFolderAdded(item); });
    ReopenBook();
    return true;
}

bool CQeltapbDoc::OnFileOpenPhoneBook(void* pOwner)
{
    std::string path, name;
    // The chosen book goes through SwitchBook, which keeps the earlier book shown when the new one
    // is refused.
    if (m_Dialogs.SelectPhoneBook(pOwner, path, name, 0, 0) != 1)
        return false;
    return SwitchBook(path);
}
