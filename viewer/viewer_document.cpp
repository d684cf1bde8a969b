/*
 * Holds the pages of an open viewer document and carries out its file and page commands: opening,
 * saving in a chosen format, and copying, pasting, deleting and inserting pages. Opening goes
 * through LoadInto and ReadInto, which first convert a link file into the viewer's private
 * temporary document and then read every page into a fresh array; TakePages hands that array to
 * the document and resets the thumbnail and page views. Saving burns annotations into copies of
 * pages and writes them under a per-user save lock, then rereads or re-describes the written file.
 * OnCommand asks OnUpdateCommand whether a command is known and enabled, then forwards it to the
 * views or runs the document's own handler. Free functions map Save As filter entries to file
 * formats and remove temporaries left behind by viewers that ended.
 */
#include "viewer/viewer_document.h"

#include "viewer/view_logic.h"

#include "common/resource_locale.h"
#include "imaging/page_qimage.h"
#include "platform/endpoint.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/state.h"
#include "platform/work_folders.h"
#include "viewer/page_file_access.h"

#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

namespace viewer {

// Pairs of description and pattern separated by "|"; the ten entries, in order, are the indexes
// that kSaveAsFormats and SaveAsEntryOfFormat use, so an entry cannot move without changing both.
const char* const kSaveAsFilter =
    "Document File (*.TQD)|*.TQD|TIFF File No Compression (*.TIF)|*.TIF|TIFF File Modified CCITT MH Compression "
    "(*.TIF)|*.TIF|TIFF File CCITT G3 MH Compression (*.TIF)|*.TIF|TIFF File CCITT G3 MR Compression (*.TIF)|*.TIF|"
    "TIFF File PackBits Compression (*.TIF)|*.TIF|TIFF File Class F(*.TIF)|*.TIF|Bitmap File (*.BMP)|*.BMP|"
    "PCX File (*.PCX)|*.PCX|FAX File (*.FAX)|*.FAX||";

// The extensions listed here are those IsOpenableExtension accepts; "All Files" lets any file be
// picked, and CheckFileToOpen then refuses one with another extension.
const char* const kOpenFilter =
    "Document File (*.TQD, *.TQG)|*.TQD;*.TQG|FAX File (*.FAX)|*.FAX|TIFF File(*.TIF)|*.TIF|Bitmap File (*.BMP)|"
    "*.BMP|PCX File (*.PCX)|*.PCX|DCX File (*.DCX)|*.DCX|Document Link File (*.LNK, *.TQS)|*.LNK;*.TQS|"
    "All Files (*.*)|*.*|";

namespace {

// Indexed by Save As filter entry: entry 0 (the document entry) gives the same uncompressed TIFF
// as entry 1, and the BMP, PCX and FAX entries all carry compression 1.
constexpr CFileFormat kSaveAsFormats[10] = {
    {PF_TYPE_TIFF, PF_COMPRESSION_NONE},     {PF_TYPE_TIFF, PF_COMPRESSION_NONE},  {PF_TYPE_TIFF, PF_COMPRESSION_MH},
    {PF_TYPE_TIFF, PF_COMPRESSION_G3_MH},    {PF_TYPE_TIFF, PF_COMPRESSION_G3_MR},
    {PF_TYPE_TIFF, PF_COMPRESSION_PACKBITS}, {PF_TYPE_TIFF, PF_COMPRESSION_CLASS_F},
    {PF_TYPE_BMP, 1},                        {PF_TYPE_PCX, 1},                     {PF_TYPE_FAX, 1},
};

// Each byte passes through unsigned char, so a byte above 127 never reaches toupper as a negative
// value.
std::string upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// The name after the last "\" or "/".
std::string titleOf(const std::string& path)
{
    // Either separator counts: "C:\docs\a.tif" gives "a.tif", a name with no separator comes back
    // whole, and a path ending in a separator gives "".
    const size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// For these two types a save writes only the current page instead of the whole document.
bool isSinglePageType(int type) { return type == PF_TYPE_BMP || type == PF_TYPE_PCX; }

} // namespace

// An index outside 0..9 falls back to entry 0, so an unexpected dialog result still saves as
// uncompressed TIFF.
CFileFormat SaveAsFormatOfEntry(int index) { return kSaveAsFormats[(index >= 0 && index < 10) ? index : 0]; }

// The inverse of SaveAsFormatOfEntry, used to preselect the filter entry: document and TIFF types
// share the compression entries, so TIFF with PackBits gives 5, and an unknown type or compression
// gives 0.
int SaveAsEntryOfFormat(int type, int compression)
{
    switch (type) {
    case PF_TYPE_TIFF:
    case PF_TYPE_DOCUMENT:
        switch (compression) {
        case PF_COMPRESSION_NONE: return 1;
        case PF_COMPRESSION_MH: return 2;
        case PF_COMPRESSION_G3_MH: return 3;
        case PF_COMPRESSION_G3_MR: return 4;
        case PF_COMPRESSION_PACKBITS: return 5;
        case PF_COMPRESSION_CLASS_F: return 6;
        default: return 0;
        }
    case PF_TYPE_BMP: return 7;
    case PF_TYPE_PCX: return 8;
    case PF_TYPE_FAX: return 9;
    default: return 0;
    }
}

// The extension is compared upper-cased, so "scan.tif" and "SCAN.TIF" both pass; a name without
// one of these nine extensions fails.
bool IsOpenableExtension(const std::string& path)
{
    static const char* const kinds[] = {"TQD", "TQG", "TQS", "TIF", "FAX", "BMP", "PCX", "DCX", "LNK"};
    const std::string ext = UpperExtension(path);
    return std::any_of(std::begin(kinds), std::end(kinds), [&](const char* kind) { return ext == kind; });
}

// Readability is tested before the extension, so a file that cannot be opened reports that even
// when its extension is also unsupported; the handle is only a probe and is closed at once.
bool CheckFileToOpen(const std::string& path, IPrompter& prompter, const std::string& caption)
{
    const int32_t file = PageFileOpen(path.c_str(), nullptr, PF_OPEN_READ);
    if (file == -1) {
        prompter.MessageBox(LoadResourceString(IDS_CANNOT_OPEN_FILE), caption, MB_ICONEXCLAMATION);
        return false;
    }
    PageFileClose(file);
    if (!IsOpenableExtension(path)) {
        prompter.MessageBox(LoadResourceString(IDS_FORMAT_NOT_SUPPORTED), caption, MB_ICONWARNING);
        return false;
    }
    return true;
}

// ---- clipboard ----

bool CQtPageClipboard::Open() { return qGuiApp != nullptr && QGuiApplication::clipboard() != nullptr; }

// Without an application or clipboard nothing is placed; otherwise the new QMimeData is handed to
// the clipboard, which takes ownership of it.
void CQtPageClipboard::SetImage(const QImage& image)
{
    if (!Open())
        return;
    auto* data = new QMimeData;
    data->setImageData(image);
    QGuiApplication::clipboard()->setMimeData(data);
}

// Every failure (no clipboard, no data, no image, a null image) comes back as nullopt, which is
// what OnUpdateCommand tests to enable the paste commands.
std::optional<QImage> CQtPageClipboard::Image()
{
    if (!Open())
        return std::nullopt;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (data == nullptr || !data->hasImage())
        return std::nullopt;
    QImage image = qvariant_cast<QImage>(data->imageData());
    if (image.isNull())
        return std::nullopt;
    return image;
}

// ---- temporaries ----

namespace {

// makeWorkFolder and removeEndedWorkFolders both use this prefix, so the sweep only looks at
// folders a viewer made.
constexpr std::string_view kPrivateFolderPrefix = "qelta-viewer-";
// IsViewerFileName accepts names starting with this prefix, so the temporary document made with it
// counts as a viewer file when folders are removed.
constexpr std::string_view kTempDocPrefix = "TempVw";

// TMPDIR is used only when set and non-empty; the constructor and the sweep both call this, so
// they look in the same place.
std::string temporaryRoot()
{
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

// Saves of every viewer of the user hold this lock while they write, so that a sweep taking it
// finds only the temporaries of writers that died.
platform::FileLock SaveLock() { return platform::FileLock(platform::joinPath(platform::userStateFolder(), "pageviewer-save")); }

// What a viewer makes in its private folder: the temporary document, and the temporaries of its
// replacements beside it.
bool IsViewerFileName(std::string_view name, long)
{
    // A single leading dot is dropped first: ".TempVw12.tqd" and "TempVw12.tqd" both count,
    // "notes.txt" does not.
    if (name.starts_with('.'))
        name.remove_prefix(1);
    return name.starts_with(kTempDocPrefix);
}

// The private folders of viewers that ended without removing them, "qelta-viewer-<pid>-XXXXXX",
// when they hold nothing but what a viewer makes there.
void removeDeadViewersFolders()
{
    platform::removeEndedWorkFolders(temporaryRoot(), kPrivateFolderPrefix, IsViewerFileName);
}

} // namespace

// Folders of ended viewers are removed on every call; temporaries beside the document only when a
// document is named and this call gets the save lock, so a save still being written is left alone.
void SweepStaleTemporaries(const std::string& document)
{
    removeDeadViewersFolders();
    if (document.empty())
        return;
    const platform::FileLock lock = SaveLock();
    if (lock.locked())
        platform::removeStaleTemporaries(document);
}

// ---- document ----

CTqlVwTLDoc::CTqlVwTLDoc(CViewerAppValues& app, IPrompter& prompter, IViewerFrame& frame, IPageClipboard& clipboard)
    : m_app(app), m_prompter(prompter), m_frame(frame), m_clipboard(clipboard), m_pLayer(&m_noLayer),
      m_pUndo(&m_noUndo)
{
    // A folder only this user can enter, so no other viewer or user can take or swap the file.
    // Named by the process, so that a later viewer can tell the folder of one that was killed.
    if (auto folder = platform::makeWorkFolder(temporaryRoot(), kPrivateFolderPrefix)) {
        // If the folder or the file cannot be made, m_strTempDoc stays empty and ReadInto then
        // refuses link files with PF_ERR_WRITE.
        m_strTempFolder = *folder;
        if (auto file = platform::createTempFile(m_strTempFolder, kTempDocPrefix, ".tqd"))
            m_strTempDoc = *file;
    }
}

CTqlVwTLDoc::~CTqlVwTLDoc()
{
    // The pages go first; the folder is then removed with IsViewerFileName telling which of its
    // entries a viewer made.
    DeleteContents();
    if (!m_strTempFolder.empty())
        platform::removeWorkFolder(m_strTempFolder, IsViewerFileName);
}

void CTqlVwTLDoc::SetViews(IViewerView* thumbnailView, IPageView* pageView)
{
    // The views are not owned and either may be null; every loop over them here skips a null one.
    m_pThumbView = thumbnailView;
    m_pPageView = pageView;
}

// Without a page view editing counts as not allowed, which disables delete, paste and insert.
bool CTqlVwTLDoc::EditingAllowed() const { return m_pPageView && m_pPageView->PageState().GetEditingAllowed() != 0; }

int CTqlVwTLDoc::CurrentPage() const
{
    // The view's page is clamped into the document: with 5 pages and a view on 7 this gives 4;
    // with no pages it gives 0, which callers must not use as an index.
    const int current = m_pPageView ? m_pPageView->PageState().GetCurrentPage() : 0;
    return std::clamp(current, 0, std::max(0, PageCount() - 1));
}

void CTqlVwTLDoc::ShowError(int code, const std::string& path)
{
    // A cancelled conversion shows nothing; the two link-file errors name the file in their
    // message; any other code goes to ShowPageFileError.
    switch (code) {
    case kConversionCancelled: break; // the user stopped it: nothing to tell
    case kLinkFilesRepeat:
        Message(NamingFile(LoadResourceString(IDS_LINK_FILES_REPEAT), path), MB_ICONEXCLAMATION);
        break;
    case kLinkFilesTooDeep:
        Message(NamingFile(LoadResourceString(IDS_LINK_FILES_TOO_DEEP), path), MB_ICONEXCLAMATION);
        break;
    default: ShowPageFileError(code, path); break;
    }
}

void CTqlVwTLDoc::Message(const std::string& text, unsigned flags) { m_prompter.MessageBox(text, LoadResourceString(IDS_APP_TITLE), flags); }

bool CTqlVwTLDoc::OnNewDocument()
{
    // Pages, path and title are cleared and the frame shows the empty title.
    DeleteContents();
    m_strPath.clear();
    m_strTitle.clear();
    m_frame.SetDocumentTitle(m_strTitle);
    return true;
}

void CTqlVwTLDoc::DeleteContents()
{
    // Clears pages, the load record and the flags, but not the annotation layer or the undo step;
    // OnOpenDocument clears those itself.
    m_pages.clear();
    m_loadedFile = CLoadedFile{};
    m_bModified = false;
    m_bLoaded = false;
    m_bFormatChosen = false;
}

int16_t CTqlVwTLDoc::LoadInto(const std::string& path, CPageImageArray& pages, CLoadedFile& file, int& type)
{
    // The wait cursor and the status text show before anything is read, a conversion included.
    m_frame.SetWaitCursor(true);
    // Status field 0 shows the processing text for the whole read and returns to the help text
    // whatever code the read gives.
    m_frame.SetStatusText(0, LoadResourceString(IDS_STATUS_PROCESSING));
    const int16_t code = ReadInto(path, pages, file, type);
    m_frame.SetStatusText(0, LoadResourceString(IDS_STATUS_HELP));
    m_frame.SetWaitCursor(false);
    return code;
}

int16_t CTqlVwTLDoc::ReadInto(const std::string& path, CPageImageArray& pages, CLoadedFile& file, int& type)
{
    std::string loadedPath = path;
    // A link file is converted into the temporary document as PackBits TIFF and that file is read
    // instead, while the path given is still used for messages.
    if (IsLinkFileName(path)) {
        if (m_strTempDoc.empty())
            return PF_ERR_WRITE;
        // The application stays marked busy for as long as the conversion runs.
        CBusyScope scope(m_app.busy);
        const std::string temp = m_strTempDoc;
        const int16_t code = m_frame.RunConversion([&path, temp](const ConversionProgress& progress) {
            bool busy = false; // the conversion may run on a thread of its own
            return ConvertFiles({path}, temp, PF_TYPE_TIFF, PF_COMPRESSION_PACKBITS, 0, busy, progress);
        });
        if (code != PF_OK)
            return code;
        loadedPath = m_strTempDoc;
    }
    // The stamp is taken before the file is read: a change while it is read shows as a change.
    file = CLoadedFile{loadedPath, {}, platform::fileStamp(loadedPath)};
    // A negative type is an error code and is passed through; PF_TYPE_NONE means an unrecognised
    // file and becomes PF_ERR_OPEN.
    type = GetFileType(loadedPath);
    if (type < 0)
        return static_cast<int16_t>(type);
    if (type == PF_TYPE_NONE)
        return PF_ERR_OPEN;
    // The count counts only once the library's last error is PF_OK; a count of zero or less is
    // treated as corruption.
    const int count = CountPages(loadedPath, type);
    if (const int16_t code = PageFileGetLastError(); code != PF_OK)
        return code;
    if (count <= 0)
        return PF_ERR_CORRUPT;
    // A file the library cannot describe is damaged, however many pages could be read from it.
    if (const int16_t code = DescribeFile(loadedPath, file.record); code != PF_OK)
        return code;
    // Pages 0 to count are read; a read that succeeds with fewer pages than counted is also
    // treated as corruption.
    const int16_t code = ReadPages(loadedPath, pages, type, 0, count, m_app.readOption, m_app.appValue, m_app.busy);
    if (code == PF_OK && static_cast<int>(pages.size()) != count)
        return PF_ERR_CORRUPT;
    return code;
}

void CTqlVwTLDoc::TakePages(CPageImageArray&& pages)
{
    // The old pages are released as the array is replaced, and both views restart at page 0 with
    // the new count.
    m_pages = std::move(pages);
    for (IViewerView* view : {static_cast<IViewerView*>(m_pThumbView), static_cast<IViewerView*>(m_pPageView)}) {
        if (!view)
            continue;
        view->State().SetPageCount(PageCount());
        view->State().SetCurrentPage(0);
    }
}

void CTqlVwTLDoc::InsertPageAt(int index, IKHANDLE bitmap)
{
    // The index is clamped, so -1 inserts at the front and any index past the end appends.
    index = std::clamp(index, 0, PageCount());
    m_pages.insert(m_pages.begin() + index, std::make_unique<CPageImage>(bitmap));
}

void CTqlVwTLDoc::RemovePageAt(int index)
{
    // An index out of range leaves the pages unchanged.
    if (index >= 0 && index < PageCount())
        m_pages.erase(m_pages.begin() + index);
}

void CTqlVwTLDoc::ReplacePageAt(int index, IKHANDLE bitmap)
{
    // Out of range, the bitmap is freed here, so the caller gives up the handle either way.
    if (index >= 0 && index < PageCount())
        m_pages[static_cast<size_t>(index)]->SetBitmap(bitmap);
    else
        IKFreeMemory(bitmap);
}

void CTqlVwTLDoc::PagesChanged()
{
    for (IViewerView* view : {static_cast<IViewerView*>(m_pThumbView), static_cast<IViewerView*>(m_pPageView)})
        if (view) {
            view->State().SetPageCount(PageCount());
            // Each view keeps its page unless it falls past the end: a view on page 6 after the
            // count drops to 4 moves to page 3.
            view->State().SetCurrentPage(std::clamp(view->State().GetCurrentPage(), 0, std::max(0, PageCount() - 1)));
        }
    UpdateViews();
}

void CTqlVwTLDoc::UpdateViews()
{
    // The page view is reinitialised before the thumbnails.
    for (IViewerView* view : {static_cast<IViewerView*>(m_pPageView), static_cast<IViewerView*>(m_pThumbView)})
        if (view)
            view->OnReinitialise();
}

bool CTqlVwTLDoc::OnOpenDocument(const std::string& path)
{
    // The file is read into locals first, so a failed open leaves the current document, its
    // annotations and its undo step as they were.
    CPageImageArray pages;
    CLoadedFile file;
    int type = 0;
    if (const int16_t code = LoadInto(path, pages, file, type); code != PF_OK) {
        ShowError(code, path);
        m_frame.SetStatusText(1, "");
        RestoreFocus();
        return false;
    }
    for (IViewerView* view : {static_cast<IViewerView*>(m_pThumbView), static_cast<IViewerView*>(m_pPageView)})
        if (view) {
            // The views see zero pages while the old pages are dropped; TakePages then gives them
            // the new count.
            view->State().SetPageCount(0);
            view->State().SetCurrentPage(0);
        }
    DeleteContents();
    // The annotations and the undo step belong to the pages that go: none of them may reach the new
    // document.
    m_pLayer->ClearAll();
    m_pUndo->Reset();
    TakePages(std::move(pages));
    m_nType = type;
    m_nCompression = file.record.compression;
    m_bLoaded = true;
    m_app.lastFile = path;
    m_app.lastDir = platform::parentPath(path);
    // For a link file the stored path is the temporary document while the title and the last-file
    // values keep the path opened; SaveModified relies on this to skip its question.
    m_strPath = file.path;
    m_loadedFile = std::move(file);
    m_strTitle = titleOf(path);
    m_frame.SetDocumentTitle(m_strTitle);
    m_bModified = false;
    UpdateViews();
    return true;
}

bool CTqlVwTLDoc::SendListHas(const std::string& path)
{
    // The list is a plain concatenation, so installDir must end with a separator; any result other
    // than 1 from the existence check makes the list be created empty.
    const std::string list = m_app.installDir + "send.lnk";
    if (PageFileOpen(list.c_str(), nullptr, PF_OPEN_EXIST) != 1) {
        const int32_t made = PageFileOpen(list.c_str(), nullptr, PF_OPEN_CREATE);
        if (made == -1)
            return true; // nothing can be added to a list that cannot be made
        PageFileClose(made);
    }
    std::vector<std::string> listed;
    // Both a list that cannot be made and one that cannot be read count as already holding the
    // path, so nothing is added.
    if (ReadLinkFile(list, listed) != PF_OK)
        return true;
    const std::string wanted = upper(path);
    // Case-insensitive match on at most the first 260 characters of each listed line.
    return std::any_of(listed.begin(), listed.end(),
                       [&](const std::string& line) { return upper(line.substr(0, 260)) == wanted; });
}

void CTqlVwTLDoc::RegisterSend(const std::string& path)
{
    // The start and end broadcasts bracket the check and the append, and are sent only when the
    // message could be registered.
    const uint32_t message = platform::registerMessage(kSaveAnnounceMessage);
    if (message != 0)
        platform::broadcastMessage(message, kSaveAnnounceStart, 0);
    if (!SendListHas(path)
        && m_prompter.MessageBox(LoadResourceString(IDS_REGISTER_SAVED), LoadResourceString(IDS_APP_TITLE),
                                 MB_OKCANCEL | MB_ICONQUESTION)
               == IDOK) {
        const std::string list = m_app.installDir + "send.lnk";
        // The path is appended as one line; an open failure drops the registration without a
        // message.
        const int32_t file = PageFileOpen(list.c_str(), nullptr, PF_OPEN_READWRITE);
        if (file != -1) {
            const std::string line = path + "\n";
            PageFileSeek(file, 0, 2);
            PageFileWriteBlock(file, line.data(), static_cast<int32_t>(line.size()));
            PageFileClose(file);
        }
    }
    if (message != 0)
        platform::broadcastMessage(message, kSaveAnnounceEnd, 0);
}

bool CTqlVwTLDoc::OnSaveDocument(const std::string& path)
{
    // Link files are never written; an empty document returns false without any message.
    if (IsLinkFileName(path)) {
        Message(LoadResourceString(IDS_LINK_NOT_SAVED), MB_ICONINFORMATION);
        return false;
    }
    if (m_pages.empty())
        return false;
    m_frame.SetStatusText(0, LoadResourceString(IDS_STATUS_PROCESSING));
    const int current = CurrentPage();
    CFileFormat format{m_nType, m_nCompression};
    int first = 0, end = PageCount();
    // Page range: a format chosen in Save As writes everything unless it is BMP or PCX; a one-page
    // document writes the current page; for a multipage document in BMP or PCX the user picks a
    // multipage format, writes only page 0 if the picker is cancelled, or writes the current page
    // on Cancel. For example, 5 pages as BMP with page 2 current and Cancel writes page 2 only.
    if (m_bFormatChosen) {
        format = m_chosen;
        // Cleared at once, so a later plain save falls back to the document's own format.
        m_bFormatChosen = false;
        if (isSinglePageType(format.type)) {
            first = current;
            end = current + 1;
        }
    } else if (PageCount() < 2) {
        first = current;
        end = current + 1;
    } else if (isSinglePageType(format.type)) {
        if (m_prompter.MessageBox(LoadResourceString(IDS_CHANGE_TO_MULTIPAGE), LoadResourceString(IDS_APP_TITLE),
                                  MB_OKCANCEL | MB_ICONQUESTION)
            == IDOK) {
            if (const auto chosen = m_frame.ChangeFileFormat()) {
                format = *chosen;
                m_nType = chosen->type;
                m_nCompression = chosen->compression;
            } else {
                end = 1;
            }
        } else {
            Message(LoadResourceString(IDS_SAVE_CURRENT_PAGE), MB_ICONINFORMATION);
            first = current;
            end = current + 1;
        }
    }
    // Annotations are burnt into copies of their pages: the pages take them only once the file is
    // written, so a failed save leaves the pages and the annotations as they were.
    bool burnt = false;
    std::vector<std::pair<int, std::unique_ptr<CPageImage>>> burntPages;
    std::vector<IKHANDLE> bitmaps;
    // With editing allowed each page gets a copy to burn into; a page whose BurnIn returns false
    // is written from its own handle.
    for (int i = first; i < end; ++i) {
        CPageImage& page = *m_pages[static_cast<size_t>(i)];
        if (EditingAllowed()) {
            auto copy = std::make_unique<CPageImage>(PageOfBitmap(page.Bitmap()));
            if (m_pLayer->BurnIn(i, *copy)) {
                burnt = true;
                bitmaps.push_back(copy->Handle());
                burntPages.emplace_back(i, std::move(copy));
                continue;
            }
        }
        bitmaps.push_back(page.Handle());
    }
    int16_t code = PF_OK;
    {
        // The lock is held only while the file is written and is released before the reread.
        const platform::FileLock lock = SaveLock();
        code = WritePages(bitmaps, path, format.type, format.compression, m_app.readOption, m_app.appValue,
                          m_app.busy);
    }
    m_frame.SetStatusText(0, LoadResourceString(IDS_STATUS_HELP));
    if (code != PF_OK) {
        ShowError(code, path);
        return false;
    }
    // Burnt copies replace their pages only after a successful write, releasing the originals.
    for (auto& [index, copy] : burntPages)
        m_pages[static_cast<size_t>(index)] = std::move(copy);
    // With appValue 0 the written file is read back, so the pages shown become what the file
    // holds; a failed reread shows the error but the save still counts and the current pages stay.
    // Otherwise only the file's description is refreshed.
    if (m_app.appValue == 0) {
        CPageImageArray pages;
        CLoadedFile file;
        int type = 0;
        if (const int16_t reread = LoadInto(path, pages, file, type); reread != PF_OK) {
            ShowError(reread, path);
            m_loadedFile = CLoadedFile{};
        } else {
            TakePages(std::move(pages));
            m_nType = type;
            m_nCompression = file.record.compression;
            m_loadedFile = std::move(file);
            UpdateViews();
        }
    } else if (DescribeLoadedFile(path, m_loadedFile) != PF_OK) {
        m_loadedFile = CLoadedFile{}; // the pages shown are the document's; its file tells nothing
    }
    // Annotations now held in the saved pages are dropped from the layer.
    if (burnt)
        m_pLayer->ClearAll();
    for (IViewerView* view : {static_cast<IViewerView*>(m_pPageView), static_cast<IViewerView*>(m_pThumbView)})
        if (view)
            view->OnRefresh();
    m_strPath = path;
    m_strTitle = titleOf(path);
    m_frame.SetDocumentTitle(m_strTitle);
    m_bModified = false;
    if (m_app.sendRegistration)
        RegisterSend(path);
    return true;
}

bool CTqlVwTLDoc::SaveModified()
{
    if (!m_bModified)
        return true;
    // A document opened from a link file lives in the temporary document, so its changes are
    // dropped without asking.
    if (!m_strTempDoc.empty() && m_strPath == m_strTempDoc) {
        m_bModified = false;
        return true;
    }
    std::string text = LoadResourceString(IDS_SAVE_CHANGES);
    if (const size_t at = text.find("%1"); at != std::string::npos)
        text.replace(at, 2, m_strPath.empty() ? LoadResourceString(IDS_UNTITLED) : m_strPath);
    // Cancel, or Yes followed by a failed save, keeps the document open by returning false; No
    // discards the changes.
    const int answer = m_prompter.MessageBox(text, LoadResourceString(IDS_APP_TITLE), MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDCANCEL)
        return false;
    if (answer == IDYES) {
        const bool saved = m_strPath.empty() ? SaveAs() : OnSaveDocument(m_strPath);
        if (!saved)
            return false;
    }
    m_bModified = false;
    return true;
}

bool CTqlVwTLDoc::SaveAs()
{
    EndAnnotationEdit();
    // The suggested name is the title without its extension: "C:\in\scan.tif" suggests "scan".
    std::string name = titleOf(m_strPath);
    if (const size_t dot = name.find_last_of('.'); dot != std::string::npos)
        name.erase(dot);
    const auto chosen = m_frame.SaveAsFile(kSaveAsFilter, SaveAsEntryOfFormat(m_nType, m_nCompression), name);
    bool saved = false;
    if (chosen) {
        // The chosen format becomes the document's type and compression only if the save succeeds;
        // the flag is cleared either way and focus is restored.
        m_chosen = SaveAsFormatOfEntry(chosen->second);
        m_bFormatChosen = true;
        saved = OnSaveDocument(chosen->first);
        if (saved) {
            m_nType = m_chosen.type;
            m_nCompression = m_chosen.compression;
        }
        m_bFormatChosen = false;
    }
    RestoreFocus();
    return saved;
}

bool CTqlVwTLDoc::InsertFromFile(bool insert)
{
    // Insert places the file's pages before the current page, add places them after the last.
    const auto path = m_frame.OpenFile(LoadResourceString(insert ? IDS_INSERT_TITLE : IDS_ADD_TITLE), kOpenFilter, m_app.lastDir);
    if (!path || !CheckFileToOpen(*path, m_prompter, LoadResourceString(IDS_APP_TITLE)))
        return false;
    CPageImageArray pages;
    CLoadedFile file;
    int type = 0;
    if (const int16_t code = LoadInto(*path, pages, file, type); code != PF_OK) {
        ShowError(code, *path);
        return false;
    }
    const int at = insert ? CurrentPage() : PageCount();
    const int added = static_cast<int>(pages.size());
    for (int i = 0; i < added; ++i) {
        m_pages.insert(m_pages.begin() + at + i, std::move(pages[static_cast<size_t>(i)]));
        // Only an insert shifts existing pages, so only then does the layer move its annotations;
        // appended pages follow every existing page.
        if (insert)
            m_pLayer->InsertPage(at + i);
    }
    // The document takes the inserted file's type and compression, so a plain Save afterwards
    // writes in that format; the undo step is reset, not recorded.
    m_nType = type;
    m_nCompression = file.record.compression;
    m_pUndo->Reset();
    m_app.lastFile = *path;
    m_app.lastDir = platform::parentPath(*path);
    m_bModified = true;
    for (IViewerView* view : {static_cast<IViewerView*>(m_pThumbView), static_cast<IViewerView*>(m_pPageView)})
        if (view)
            view->State().SetPageCount(PageCount());
    UpdateViews();
    return true;
}

void CTqlVwTLDoc::CopyPage()
{
    // OnUpdateCommand enables copy only when there are pages, so the current page exists here.
    if (!m_clipboard.Open()) {
        m_prompter.MessageBox(LoadResourceString(IDS_CLIPBOARD_NOT_OPENED), LoadResourceString(IDS_APP_TITLE), MB_ICONEXCLAMATION);
        return;
    }
    m_clipboard.SetImage(m_pages[static_cast<size_t>(CurrentPage())]->Bitmap());
}

void CTqlVwTLDoc::DeletePage()
{
    // The page goes to the clipboard and to the undo step before it is erased. Delete is enabled
    // only above one page, so a page is always left: with 3 pages and page 2 deleted, the views
    // show page 1 of 2.
    const int current = CurrentPage();
    CopyPage();
    m_pUndo->RecordDelete(current, m_pages[static_cast<size_t>(current)]->Bitmap());
    m_bModified = true;
    m_pages.erase(m_pages.begin() + current);
    m_pLayer->RemovePage(current);
    for (IViewerView* view : {static_cast<IViewerView*>(m_pThumbView), static_cast<IViewerView*>(m_pPageView)})
        if (view) {
            view->State().SetPageCount(PageCount());
            view->State().SetCurrentPage(std::min(current, PageCount() - 1));
        }
    UpdateViews();
}

void CTqlVwTLDoc::PastePage(bool atEnd)
{
    if (!m_clipboard.Open()) {
        m_prompter.MessageBox(LoadResourceString(IDS_CLIPBOARD_NOT_OPENED), LoadResourceString(IDS_APP_TITLE), MB_ICONEXCLAMATION);
        return;
    }
    const std::optional<QImage> image = m_clipboard.Image();
    // A page handle of 0 means the clipboard held no image or it could not be made into a page.
    const IKHANDLE page = image ? qelta::imaging::pageOfImage(*image) : 0;
    if (page == 0) {
        m_prompter.MessageBox(LoadResourceString(IDS_CLIPBOARD_EMPTY), LoadResourceString(IDS_APP_TITLE), MB_ICONEXCLAMATION);
        return;
    }
    // The undo step records the insert position before the page is inserted there; only a paste
    // before the current page shifts annotations.
    const int at = atEnd ? PageCount() : CurrentPage();
    m_pUndo->RecordInsert(at);
    m_bModified = true;
    m_pages.insert(m_pages.begin() + at, std::make_unique<CPageImage>(page));
    if (!atEnd)
        m_pLayer->InsertPage(at);
    for (IViewerView* view : {static_cast<IViewerView*>(m_pThumbView), static_cast<IViewerView*>(m_pPageView)})
        if (view)
            view->State().SetPageCount(PageCount());
    UpdateViews();
}

void CTqlVwTLDoc::EndAnnotationEdit()
{
    // Called before saves and before every command that is neither annotation editing nor a tool,
    // so an open edit does not carry into them.
    m_pLayer->EndEdit(1);
    m_pLayer->EndEdit(2);
}

void CTqlVwTLDoc::ActivatePane(int pane)
{
    // Pane 1 is the thumbnail view, any other pane the page view; status field 6 shows the pane's
    // text.
    IViewerView* view = pane == 1 ? static_cast<IViewerView*>(m_pThumbView) : static_cast<IViewerView*>(m_pPageView);
    if (view)
        view->Activate();
    m_nFocusedPane = pane;
    m_frame.SetStatusText(6, ActivePaneText(pane));
}

// Any remembered pane other than 2 restores to pane 1.
void CTqlVwTLDoc::RestoreFocus() { ActivatePane(m_nFocusedPane == 2 ? 2 : 1); }

void CTqlVwTLDoc::ForwardToViews(int id, bool both)
{
    // The page view always gets the command; the thumbnails only when both is set.
    if (m_pPageView)
        m_pPageView->OnCommand(id);
    if (both && m_pThumbView)
        m_pThumbView->OnCommand(id);
}

namespace {

bool isAnnotationEditing(int id)
{
    // These commands go to the page view alone, without ending the annotation edit in progress.
    return id == ID_EDIT_UNDO || id == ID_EDIT_CUT || id == ID_EDIT_COPY || id == ID_EDIT_PASTE
           || (id >= ID_ANNOTATION_FIRST && id <= ID_ANNOTATION_LAST) || (id >= ID_CONTEXT_FIRST && id <= ID_CONTEXT_LAST)
           || (id >= ID_STAMP_FIRST && id <= ID_STAMP_LAST);
}

bool isTool(int id)
{
    // Tools are also forwarded to the page view alone; OnCommand does not end the annotation edit
    // for them.
    return id == ID_TOOL_HAND || id == ID_TOOL_SELECT || (id >= ID_TOOL_FIRST_ANNOTATION && id <= ID_TOOL_LAST_ANNOTATION)
           || id == ID_TOOL_STAMP_CHOICE || id == ID_TOOL_TILT || id == ID_TOOL_HIDE_ANNOTATIONS;
}

bool isPageViewOperation(int id)
{
    // Paging, zoom, rotation and display commands, which OnCommand forwards after ending any
    // annotation edit.
    switch (id) {
    case ID_PAGE_NEXT:
    case ID_PAGE_PREVIOUS:
    case ID_VIEW_FIT:
    case ID_VIEW_ENLARGE:
    case ID_VIEW_RESTORE:
    case ID_VIEW_REDUCE:
    case ID_VIEW_ROTATE_LEFT:
    case ID_VIEW_ROTATE_RIGHT:
    case ID_VIEW_ROTATE_180:
    case ID_VIEW_INVERT:
    case ID_VIEW_GREY:
        return true;
    default:
        return false;
    }
}

} // namespace

bool CTqlVwTLDoc::OnCommand(int id)
{
    CCmdUI ui;
    // A command OnUpdateCommand does not know returns false so the caller can route it elsewhere;
    // a known but disabled command is consumed.
    if (!OnUpdateCommand(id, ui))
        return false;
    if (!ui.enabled)
        return true; // a disabled command does nothing
    if (isAnnotationEditing(id)) {
        ForwardToViews(id, false);
        return true;
    }
    if (isTool(id)) {
        // Every tool except tilt cancels the layer's tool work in progress before switching.
        if (id != ID_TOOL_TILT)
            m_pLayer->CancelToolWork(1);
        ForwardToViews(id, false);
        return true;
    }
    EndAnnotationEdit();
    if (isPageViewOperation(id)) {
        // The thumbnails follow the pages' turn, inversion and paging.
        const bool both = id == ID_PAGE_NEXT || id == ID_PAGE_PREVIOUS || id == ID_VIEW_INVERT
                          || id == ID_VIEW_ROTATE_LEFT || id == ID_VIEW_ROTATE_RIGHT || id == ID_VIEW_ROTATE_180
                          || id == ID_VIEW_RESTORE;
        ForwardToViews(id, both);
        return true;
    }
    switch (id) {
    case ID_FILE_SAVE:
        // A document never saved (pages pasted into an empty one) asks for a name first.
        if (m_strPath.empty())
            SaveAs();
        else
            OnSaveDocument(m_strPath);
        return true;
    case ID_FILE_SAVE_AS:
        SaveAs();
        return true;
    // Handled by returning true, as the page view prints.
    case ID_FILE_PRINT:
    case ID_FILE_PRINT_PREVIEW:
        return true; // the page view prints
    case ID_FILE_PROPERTIES:
        m_frame.FileInformation(m_loadedFile, m_pages);
        return true;
    case ID_PAGE_COPY:
        CopyPage();
        return true;
    case ID_PAGE_DELETE:
        DeletePage();
        return true;
    case ID_PAGE_PASTE_BEFORE:
    case ID_PAGE_PASTE_END:
        PastePage(id == ID_PAGE_PASTE_END);
        return true;
    case ID_PAGE_INSERT_FILES:
    case ID_PAGE_ADD_FILES:
        InsertFromFile(id == ID_PAGE_INSERT_FILES);
        return true;
    case ID_PAGE_JUMP:
        if (const auto page = m_frame.PageJump(PageCount(), CurrentPage()))
            for (IViewerView* view : {static_cast<IViewerView*>(m_pPageView), static_cast<IViewerView*>(m_pThumbView)})
                if (view)
                    view->GoToPage(*page);
        return true;
    case ID_PAGE_FIRST:
    case ID_PAGE_LAST:
        // -1 asks each view for the last page.
        for (IViewerView* view : {static_cast<IViewerView*>(m_pPageView), static_cast<IViewerView*>(m_pThumbView)})
            if (view)
                view->GoToPage(id == ID_PAGE_FIRST ? 0 : -1);
        return true;
    case ID_TOOL_SETTINGS: {
        // Accepted settings are stored, passed to storeReducedView when it is set, and applied to
        // the thumbnails' fit; the thumbnails refresh only when there are pages.
        CSettingsValues values{m_app.cmplJustify, m_app.cmplRow, m_app.readOption, m_app.appValue};
        if (m_frame.Settings(values)) {
            m_app.cmplJustify = values.adjust;
            m_app.cmplRow = values.lines;
            m_app.readOption = values.readOption;
            m_app.appValue = values.appValue;
            if (m_app.storeReducedView)
                m_app.storeReducedView(values.adjust, values.lines);
            if (m_pThumbView) {
                m_pThumbView->State().SetFit(values.adjust);
                if (!m_pages.empty())
                    m_pThumbView->OnRefresh();
            }
        }
        return true;
    }
    default:
        return true;
    }
}

bool CTqlVwTLDoc::OnUpdateCommand(int id, CCmdUI& ui)
{
    const bool pages = !m_pages.empty();
    // ui is reset on every call, so no state is left from an earlier command.
    ui = CCmdUI{};
    if (isAnnotationEditing(id) || isTool(id) || isPageViewOperation(id)) {
        // The page view decides for the forwarded commands; with no page view, or one that does
        // not handle the command, it is enabled whenever there are pages.
        if (!m_pPageView || !m_pPageView->OnUpdateCommand(id, ui))
            ui.enabled = pages;
        return true;
    }
    switch (id) {
    case ID_FILE_SAVE:
        ui.enabled = pages && m_bModified;
        return true;
    case ID_FILE_SAVE_AS:
    case ID_FILE_PRINT:
    case ID_FILE_PRINT_PREVIEW:
    case ID_FILE_PROPERTIES:
    case ID_PAGE_COPY:
    case ID_PAGE_JUMP:
        ui.enabled = pages;
        return true;
    case ID_PAGE_DELETE:
        // More than one page is required, so deleting never leaves the document empty.
        ui.enabled = PageCount() > 1 && EditingAllowed();
        return true;
    case ID_PAGE_PASTE_BEFORE:
    case ID_PAGE_PASTE_END:
        // The clipboard is read on every update to see whether it holds an image.
        ui.enabled = pages && EditingAllowed() && m_clipboard.Open() && m_clipboard.Image().has_value();
        return true;
    case ID_PAGE_INSERT_FILES:
    case ID_PAGE_ADD_FILES:
        ui.enabled = pages && EditingAllowed();
        return true;
    case ID_PAGE_FIRST:
    case ID_PAGE_LAST:
        ui.enabled = PageCount() > 1;
        return true;
    case ID_TOOL_SETTINGS:
        ui.enabled = true;
        return true;
    // Unknown commands return false, which OnCommand passes on to its caller.
    default:
        return false;
    }
}

} // namespace viewer
