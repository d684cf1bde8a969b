/*
 * Keeps the wizard's shared state: the command-line values, facts about the page file from the
 * imaging library, the printer answer, the documents, the last failure, and the COM components.
 * SetCommandLineValues reads resolution and page count. AskPrinter starts a CPrinterQuestions, and
 * TakePrinterAnswer or WaitForPrinter hands its answer to TakePrinter, which sets the model type
 * from "device.env" and reports a refusal at once. Failures go through Fail, FailWrite or
 * FailComponent, which record a reason and a cause that ShowFailure turns into a message. COM
 * components are created lazily under m_ComponentMutex by EnsureComponent and are kept for reuse.
 */
#include "sendwizard/sheet_logic.h"

#include "common/data_folders.h"
#include "common/prompter.h"
#include "platform/bstr.h"
#include "platform/files.h"
#include "platform/text.h"
#include "platform/ini.h"
#include "platform/library.h"
#include "platform/storage_error.h"
#include "sendwizard/command_line.h"
#include "sendwizard/imagekit_binding.h"
#include "sendwizard/printer_info.h"
#include "sendwizard/wizard_strings.h"

#include <cstdio>
#include <sys/stat.h>
#include <system_error>

using platform::com::Bstr;

uint32_t HelpTopicFor(uint32_t nHelpId)
{
    // A help ID is 0x20000 plus the dialog ID; for example, dialog 130 matches 0x20082. Any other
    // ID gets the general topic.
    for (const PageHelpTopic& page : kPageHelpTopics)
        if (nHelpId == 0x20000u + static_cast<uint32_t>(page.nDialogId))
            return page.nTopic;
    return kGeneralHelpTopic;
}

CPSMainuiLogic::CPSMainuiLogic() = default;

// The documents' files are deleted on the disk when the sheet goes.
CPSMainuiLogic::~CPSMainuiLogic() { DropDocuments(); }

bool CPSMainuiLogic::SetCommandLineValues(const std::string& strFilePath, const std::string& strPaper,
                                          const std::string& strCompression, const std::string& strPrinter,
                                          const std::string& strText, IPrompter& prompter)
{
    m_strFirstFilePath = m_strFilePath = strFilePath;
    m_strPaper = strPaper;
    m_strCompression = strCompression;
    m_strPrinter = strPrinter;
    m_strText = strText;
    IKFILEINFO info{};
    // Only a result of 1 takes the resolutions and page count from info. Any other result is
    // reported as a page-file failure.
    if (!strFilePath.empty() && ImageKitFileType(strFilePath, info) == 1) {
        m_nXResolution = info.resolution;
        m_nYResolution = info.yResolution;
        m_nPageCount = info.pageCount;
        return true;
    }
    // Why the imaging library refused it: a file the user may not read says so.
    std::string head;
    std::error_code error;
    // At most 8 bytes are read, only to learn whether the file can be read and which system error
    // stops it.
    const platform::ReadStatus read =
        strFilePath.empty() ? platform::ReadStatus::NotFound : platform::readFilePrefix(strFilePath, head, 8, &error);
    const std::string named = "the page file " + platform::quotedName(strFilePath);
    // The causes are checked in this order: no path, no file, a read error, and otherwise a file
    // the imaging library would not take.
    if (strFilePath.empty())
        Fail("no page file was given", FailureCause::PageFile);
    else if (!platform::pathExists(strFilePath))
        Fail(named + " does not exist", FailureCause::PageFile);
    else if (read == platform::ReadStatus::Failed && error)
        Fail(platform::withSystemError(named + " cannot be read", error), FailureCause::PageFile);
    else
        Fail(named + " is not a fax image that can be read", FailureCause::PageFile);
    ShowFailure(prompter, MB_ICONWARNING);
    return false;
}

void CPSMainuiLogic::ReadTagInfo(const std::string& strFolder)
{
    const std::string tagFile = platform::joinPath(strFolder, "DATA.TAG");
    m_strVersion = platform::readProfileString("TagInfo", "Version", "", tagFile);
    // The company has a default when the tag file gives none; GetJobFolder builds its path from
    // it.
    m_strCompany = platform::readProfileString("TagInfo", "Company", "KOVRA", tagFile);
    m_strMisc = platform::readProfileString("TagInfo", "Misc", "", tagFile);
}

void CPSMainuiLogic::AskPrinter(const std::string& strCommandLinePrinter, const std::string& strFolder)
{
    // The old questions are destroyed first, which joins their thread before a new one starts.
    m_pPrinterQuestions.reset();
    m_strProgramFolder = strFolder;
    m_bPrinterKnown = false;
    m_pPrinterQuestions = std::make_unique<CPrinterQuestions>(strCommandLinePrinter);
}

void CPSMainuiLogic::SetPrinterWake(std::function<void()> wake)
{
    // Without questions the wake is dropped.
    if (m_pPrinterQuestions)
        m_pPrinterQuestions->SetWake(std::move(wake));
}

bool CPSMainuiLogic::TakePrinterAnswer(IPrompter& prompter)
{
    if (m_bPrinterKnown)
        return true;
    if (!m_pPrinterQuestions)
        return false;
    // TakeAnswer may show the invalid-printer warning; an answer comes back only once.
    if (std::optional<CPrinterAnswer> answer = m_pPrinterQuestions->TakeAnswer(prompter))
        TakePrinter(std::move(*answer), prompter);
    return m_bPrinterKnown;
}

void CPSMainuiLogic::WaitForPrinter(IPrompter& prompter)
{
    // Blocks until the answer is in, and does nothing once the printer is known.
    if (!m_bPrinterKnown && m_pPrinterQuestions)
        TakePrinter(m_pPrinterQuestions->WaitForAnswer(prompter), prompter);
}

void CPSMainuiLogic::TakePrinter(CPrinterAnswer answer, IPrompter& prompter)
{
    m_strPrinter = std::move(answer.strPrinter);
    m_strPortName = std::move(answer.strPortName);
    m_strDriverName = std::move(answer.strDriverName);
    m_nModelType = kUnknownModelType;
    if (!m_strDriverName.empty())
        m_nModelType = ReadModelTypeFile(platform::joinPath(m_strProgramFolder, "device.env"), m_strDriverName);
    // No driver, or no line for the driver in the table, leaves the unknown type, which falls back
    // to 0.
    if (m_nModelType == kUnknownModelType)
        m_nModelType = 0;
    // This is set before any box is shown, so a nested TakePrinterAnswer during the box returns
    // true.
    m_bPrinterKnown = true;
    // No walk through the pages for a fax that cannot go out: it is told now, as Finish would.
    if (!answer.strRefusal.empty()) {
        m_bPrinterRefused = true;
        // A refused printer keeps the work file and marks the job failed.
        m_bKeepWorkFile = 1;
        m_bJobFailed = 1;
        Fail(std::move(answer.strRefusal), FailureCause::Printer);
        ShowFailure(prompter, MB_ICONEXCLAMATION);
    }
}

void CPSMainuiLogic::DeleteWorkFile()
{
    // The work file is removed only when it is not being kept.
    if (!m_strFilePath.empty() && m_bKeepWorkFile == 0)
        platform::removeFile(m_strFilePath);
}

bool CPSMainuiLogic::OnCoverSheetSaved(uint32_t wParam, int32_t lParam)
{
    // Only the agreed mark with wParam 1 to 3 counts, and it asks for the list to be rebuilt.
    if (lParam != kCoverSheetSavedMark || wParam < 1 || wParam > 3)
        return false;
    m_bRelist = true;
    return true;
}

int CPSMainuiLogic::GetPaperIndex() const { return ::GetPaperIndex(m_strPaper); }

CFaxDocument* CPSMainuiLogic::GetDocument(int i) const
{
    // An index out of range gives nullptr.
    return i >= 0 && i < GetDocumentCount() ? m_Documents[static_cast<size_t>(i)].get() : nullptr;
}

void CPSMainuiLogic::DropDocuments()
{
    // Each document's files are deleted before the pointers are released.
    for (const auto& document : m_Documents)
        document->DeleteFiles();
    m_Documents.clear();
}

std::string CPSMainuiLogic::GetDocumentImagePath(int i) const
{
    const CFaxDocument* document = GetDocument(i);
    return document ? document->m_strImagePath : std::string();
}

uint32_t CPSMainuiLogic::GetFileSize(const std::string& strPath)
{
    struct stat st {};
    if (strPath.empty() || ::stat(strPath.c_str(), &st) != 0)
        return 0;
    // Only the low 32 bits are kept, so a 5 GiB file (0x140000000) reports 0x40000000. A missing
    // file or empty path gives 0.
    return static_cast<uint32_t>(static_cast<unsigned long long>(st.st_size) & 0xFFFFFFFFu);
}

std::string CPSMainuiLogic::GetInstallCompany() { return GetCompanyName(); }

std::string CPSMainuiLogic::GetJobFolder() const
{
    char base[kMaxPathBytes] = {};
    // The folder is built under the data base folder and the company's subfolder and created if
    // needed. Otherwise the program's own folder is used, and both ends carry a trailing slash.
    if (GetDataBaseFolder(base, sizeof base) == 1) {
        const std::string folder = platform::joinPath(platform::joinPath(base, m_strCompany), "QELTA");
        if (platform::createDirectories(folder))
            return folder + "/";
    }
    return platform::parentPath(platform::programPath()) + "/";
}

void CPSMainuiLogic::WriteStepLog(const char* name, const std::string& text) const
{
    // The name is appended to the job folder's trailing slash, so the log is a file inside that
    // folder.
    platform::writeFileAtomic(GetJobFolder() + name, text);
}

void CPSMainuiLogic::ShowFailure(IPrompter& prompter, unsigned nFlags) const
{
    std::string text = WizardString(m_nFailureCause == FailureCause::PageFile ? IDS_PAGE_FILE_ERROR
                                    : m_nFailureCause == FailureCause::Disk   ? IDS_DISK_ERROR
                                    : m_nFailureCause == FailureCause::Printer ? IDS_PRINTER_ERROR
                                                                              : IDS_UNKNOWN_ERROR);
    // The reason is shown under the cause's message and is also written to stderr.
    if (!m_strFailureReason.empty()) {
        text += "\n" + m_strFailureReason;
        std::fprintf(stderr, "sendwizard: %s\n", m_strFailureReason.c_str());
    }
    // When the work file is kept, its path is written to stderr so the pages can be found.
    if (m_bKeepWorkFile && !m_strFilePath.empty())
        std::fprintf(stderr, "sendwizard: the pages are kept in %s\n", platform::quotedName(m_strFilePath).c_str());
    prompter.MessageBox(text, WizardString(IDS_CAPTION), nFlags);
}

template <typename I>
bool CPSMainuiLogic::EnsureComponent(platform::com::Ptr<I>& component, const CLSID& clsid, const char* progId)
{
    // The lock covers the creation, so concurrent callers create each component only once.
    std::lock_guard lock(m_ComponentMutex);
    if (component)
        return true;
    // Once per thread: the phone book is made again for every import.
    if (!platform::com::threadInitialized())
        platform::com::initializeThread();
    // Success needs both a successful HRESULT and a non-null pointer.
    return SUCCEEDED(platform::com::createInstance(clsid, progId, CLSCTX_INPROC_SERVER, component)) && component;
}

int CPSMainuiLogic::Fail(std::string reason, FailureCause cause)
{
    m_strFailureReason = std::move(reason);
    m_nFailureCause = cause;
    // Returns 0 so that callers can return Fail(...) directly as their failure result.
    return 0;
}

int CPSMainuiLogic::FailWrite(std::string reason, int error)
{
    // Storage errors count as Disk failures, any other error as Installation.
    return Fail(platform::withSystemError(std::move(reason), error),
                platform::isStorageError(error) ? FailureCause::Disk : FailureCause::Installation);
}

int CPSMainuiLogic::FailComponent(std::string fallback)
{
    std::string source;
    std::string said = platform::com::takeErrorInfo(&source);
    // The component's own message is preferred; errors from the printer source count as Printer
    // failures.
    return Fail(said.empty() ? std::move(fallback) : std::move(said),
                source == platform::com::kPrinterErrorSource ? FailureCause::Printer : FailureCause::Installation);
}

int CPSMainuiLogic::CreateJobTool()
{
    // Stale error info is cleared, so the message read below comes from this creation.
    platform::com::takeErrorInfo(); // nothing of an earlier call
    if (EnsureComponent(m_pJobTool, CLSID_QeltaJobTool, kQeltaJobToolProgId))
        return 1;
    const std::string said = platform::com::takeErrorInfo();
    return Fail(said.empty() ? "the component " + std::string(kQeltaJobToolProgId) + " cannot be created" : said);
}

int CPSMainuiLogic::ReadPhoneBookRecord(const std::string& strBookPath, int32_t lRecordID, CPhoneBookRecord& record)
{
    if (!EnsureComponent(m_pBookTool, CLSID_BookmanagerTool, kBookmanagerToolProgId))
        return 0;
    IBookmanagerTool& book = *m_pBookTool.get();
    const Bstr path(strBookPath);
    // The book at strBookPath is initiated on every call before the record is read.
    if (book.Initiate(path.get()) != S_OK)
        return 0; // "ERROR - Initiate"
    int32_t type = -1, parent = 0;
    Bstr name;
    if (book.GetRecordInfo(lRecordID, &type, name.out(), &parent) != S_OK)
        return 0; // "ERROR - GetRecordInfo"
    auto value = [&](const char* key, std::string& out) {
        const Bstr keyName(key);
        Bstr text;
        if (book.GetRecordValue(lRecordID, keyName.get(), text.out()) != S_OK)
            return false; // "ERROR - GetRecordValue"
        out = text.ansi();
        return true;
    };
    // Values are read into a local record, so the caller's record is unchanged on any failure.
    CPhoneBookRecord read;
    read.nKind = type;
    read.strName = name.ansi();
    std::string flag;
    if (type == kDestinationIFax) {
        if (!value("mailAddress", read.strNumber) || !value("receptionConfirm", flag))
            return 0;
        // Only the exact text "true" sets the flag.
        read.bReceptionConfirm = flag == "true" ? 1 : 0;
    } else if (type == kDestinationFax) {
        if (!value("faxNumber", read.strNumber) || !value("faxFCode", flag) || !value("faxSubAddress", read.strSubAddress)
            || !value("faxPassCode", read.strPassCode))
            return 0;
        read.bFCode = flag == "true" ? 1 : 0;
    } else {
        return 0; // "ERROR - Invalid Record Type"
    }
    // The record is replaced only after every value was read.
    record = std::move(read);
    return 1;
}

void CPSMainuiLogic::ReleasePhoneBook()
{
    std::lock_guard lock(m_ComponentMutex);
    // The next ReadPhoneBookRecord creates the component again.
    m_pBookTool.reset();
}

int CPSMainuiLogic::LaunchLogBrowserFromWizard()
{
    if (!EnsureComponent(m_pLogTool, CLSID_QeltaLogTool, kQeltaLogToolProgId))
        return 0;
    // Returns 1 only for S_OK.
    return m_pLogTool->LaunchLogBrowser(0) == S_OK ? 1 : 0;
}
