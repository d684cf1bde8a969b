/*
 * Works out which printer a fax job goes to, what the print system and a model table say about it,
 * and does the slow part off the caller's thread. FindModelType scans a text table line by line,
 * and ReadModelTypeFile feeds it a bounded prefix of a file. ChoosePrinter prefers a valid
 * user-defined printer over the command line's, then asks the spooler for that printer's port and
 * driver. CPrinterQuestions runs ChoosePrinter on its own thread and hands a refusal flag and the
 * final answer to its owner through a mutex-guarded Shared block, which the owner drains with
 * TakeAnswer or WaitForAnswer.
 */
#include "sendwizard/printer_info.h"

#include "common/data_folders.h"
#include "common/prompter.h"
#include "devicelist/devicelist.h"
#include "platform/files.h"
#include "platform/spooler.h"
#include "sendwizard/wizard_strings.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

int FindModelType(std::string_view strTable, std::string_view strDriverName)
{
    // Without this guard an empty driver name would match any two-character line ending in a
    // digit.
    if (strDriverName.empty())
        return kUnknownModelType;
    size_t start = 0;
    while (start < strTable.size()) {
        size_t end = strTable.find('\n', start);
        // A last line with no newline is still checked.
        if (end == std::string_view::npos)
            end = strTable.size();
        std::string_view line = strTable.substr(start, end - start);
        // Tables with CRLF line ends match too.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // The character between the name and the digit is not checked. For driver "ABC", both "ABC
        // 2" and "ABCx2" give 2, while "ABC2" is too short and "ABC 12" is too long.
        if (line.size() == strDriverName.size() + 2 && line.substr(0, strDriverName.size()) == strDriverName
            && line.back() >= '0' && line.back() <= '9')
            return line.back() - '0';
        // Past the final line, start becomes size + 1, which ends the loop.
        start = end + 1;
    }
    return kUnknownModelType;
}

int ReadModelTypeFile(const std::string& strPath, const std::string& strDriverName)
{
    std::string table;
    // Only the first kMaxDeviceEnvBytes bytes are read. Any status other than Ok gives the unknown
    // type without scanning.
    if (platform::readFilePrefix(strPath, table, kMaxDeviceEnvBytes) != platform::ReadStatus::Ok)
        return kUnknownModelType;
    return FindModelType(table, strDriverName);
}

int ModelPictureFor(int nModelType)
{
    switch (nModelType) {
    case 0: return 154;
    case 1: return 153;
    case 2: return 149;
    case 3: return 151;
    default: return 155;
    }
}

int DestinationLimitFor(int nModelType)
{
    switch (nModelType) {
    case 0: return 300;
    case 3: return 500;
    default: return 200;
    }
}

namespace {

// The user-defined printer when one is in use (its name may be empty); nothing otherwise.
std::optional<std::string> UserDefinedPrinter()
{
    // A user-defined printer that is in use but has an empty name still comes back as a value, so
    // it goes on to ValidPrinter and can be refused.
    if (!DEVICELISTLIB_GetIsUseUserDefinedPrinter())
        return std::nullopt;
    std::string printer;
    DEVICELISTLIB_GetUserDefinedPrinter(printer);
    return printer;
}

} // namespace

CPrinterAnswer ChoosePrinter(const std::string& strCommandLinePrinter, const std::function<void()>& refused)
{
    // The answer starts as the command line's printer with every fact empty, and it changes only
    // when the user-defined printer is valid.
    CPrinterAnswer answer{strCommandLinePrinter, {}, {}, {}};
    if (const std::optional<std::string> printer = UserDefinedPrinter()) {
        if (DEVICELISTLIB_ValidPrinter(*printer))
            answer.strPrinter = *printer;
        else if (refused)
            refused();
    }
    const auto spooler = platform::currentSpooler();
    // With no printer name, the spooler is never asked and all the facts stay empty.
    if (answer.strPrinter.empty())
        return answer;
    // When the spooler does not know the printer, port and driver stay empty. A refusal is kept
    // only when the spooler gave a reason and jobs are not written to the output file.
    if (std::string refusal; !spooler->hasPrinter(answer.strPrinter, &refusal)) {
        if (!refusal.empty() && JobOutputFile().empty())
            answer.strRefusal = platform::printerCannotBeOpened(answer.strPrinter, refusal);
        return answer;
    }
    // A value the spooler does not have becomes an empty string.
    answer.strPortName = spooler->deviceUri(answer.strPrinter).value_or("");
    answer.strDriverName = spooler->makeAndModel(answer.strPrinter).value_or("");
    return answer;
}

// What the questions' thread hands over, under the mutex.
struct CPrinterQuestions::Shared {
    std::mutex mutex;
    std::condition_variable changed;
    // bRefused stays set once raised. bTold records that the owner has shown the message, so the
    // warning is given a single time.
    bool bRefused = false, bTold = false;
    std::optional<CPrinterAnswer> answer;
    // The wake is called on the questions' thread while the mutex is held.
    Wake wake;

    // Something for the owner to take: a refusal not yet told, or the answer.
    bool Pending() const { return (bRefused && !bTold) || answer.has_value(); }
    // Under the mutex: lets the waiting owner and the wake know.
    void Changed()
    {
        changed.notify_all();
        if (wake)
            wake();
    }
};

CPrinterQuestions::CPrinterQuestions(std::string strCommandLinePrinter) : m_pShared(std::make_shared<Shared>())
{
    // The thread holds its own shared_ptr to Shared, and it owns the moved printer name.
    m_Thread = std::thread([shared = m_pShared, printer = std::move(strCommandLinePrinter)] {
        // The refusal is posted while ChoosePrinter goes on asking the spooler, so the owner can
        // warn the user before the answer arrives.
        CPrinterAnswer answer = ChoosePrinter(printer, [&shared] {
            std::lock_guard lock(shared->mutex);
            shared->bRefused = true;
            shared->Changed();
        });
        std::lock_guard lock(shared->mutex);
        shared->answer = std::move(answer);
        shared->Changed();
    });
}

CPrinterQuestions::~CPrinterQuestions()
{
    // The wake is cleared before the join, so a thread that finishes during destruction does not
    // call into an owner that is going away.
    SetWake({});
    if (m_Thread.joinable())
        m_Thread.join();
}

void CPrinterQuestions::SetWake(Wake wake)
{
    std::lock_guard lock(m_pShared->mutex);
    m_pShared->wake = std::move(wake);
    // A wake set after something is already pending fires at once, so a posting made before
    // SetWake is not missed.
    if (m_pShared->wake && m_pShared->Pending())
        m_pShared->wake();
}

std::optional<CPrinterAnswer> CPrinterQuestions::TakeAnswer(IPrompter& prompter)
{
    // MessageBox can run a loop that wakes the owner and calls back in here. That nested call
    // returns nothing, and the answer stays in Shared for the next call.
    if (m_bTelling)
        return std::nullopt; // woken while the box is open: the answer is taken once it closes
    bool bTell = false;
    {
        std::lock_guard lock(m_pShared->mutex);
        bTell = m_pShared->bRefused && !m_pShared->bTold;
        // The decision to tell and the marking as told happen under one lock, so the warning is
        // shown only once even when calls overlap.
        m_pShared->bTold = m_pShared->bTold || bTell;
    }
    if (bTell) {
        m_bTelling = true;
        // The box is shown without the mutex held, so the questions' thread can still post its
        // answer meanwhile.
        prompter.MessageBox(WizardString(IDS_INVALID_PRINTER), WizardString(IDS_CAPTION), MB_ICONWARNING);
        m_bTelling = false;
    }
    std::lock_guard lock(m_pShared->mutex);
    // The answer is emptied as it is taken, so it is handed out once. Later calls return nullopt.
    return std::exchange(m_pShared->answer, std::nullopt);
}

CPrinterAnswer CPrinterQuestions::WaitForAnswer(IPrompter& prompter)
{
    while (true) {
        if (std::optional<CPrinterAnswer> answer = TakeAnswer(prompter))
            return std::move(*answer);
        std::unique_lock lock(m_pShared->mutex);
        // The lock is released before the next TakeAnswer, which locks again itself.
        m_pShared->changed.wait(lock, [this] { return m_pShared->Pending(); });
    }
}
