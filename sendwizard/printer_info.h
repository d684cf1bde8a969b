// The printer a job goes to and what the wizard learns about it: its port (the device URI), its
// driver (make and model) and the model type that "device.env" gives for that driver.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

class IPrompter;

/// The model type of a printer whose driver has no line in "device.env".
inline constexpr int kUnknownModelType = 99;
/// Most bytes of "device.env" read.
inline constexpr size_t kMaxDeviceEnvBytes = 1 << 20;

/// The model type a model table gives for a driver: the first line that starts with the driver
/// name, is exactly two characters longer (its line end not counted) and ends in a digit gives
/// that digit; kUnknownModelType when no line does (or the driver name is empty).
int FindModelType(std::string_view strTable, std::string_view strDriverName);

/// The model type from the table file at path; kUnknownModelType when it cannot be read.
int ReadModelTypeFile(const std::string& strPath, const std::string& strDriverName);

/// The picture of a model type: 0 -> 154, 1 -> 153, 2 -> 149, 3 -> 151, any other -> 155.
int ModelPictureFor(int nModelType);

/// The destination-count limit of a model type: 0 -> 300, 3 -> 500, any other -> 200.
int DestinationLimitFor(int nModelType);

/// What the print system says of the printer a job goes to.
struct CPrinterAnswer {
    std::string strPrinter;    ///< the printer the job goes to
    std::string strPortName;   ///< its port (device URI); empty when the print system does not know it
    std::string strDriverName; ///< its driver (make and model); empty likewise
    /// Why Finish would refuse the printer, as Finish says it, when the print system answered that
    /// no queue of that name takes a fax job; empty when it does, when the jobs go to the
    /// "FileOutput" file, or when the print system could not be asked.
    std::string strRefusal;
};

/// The printer a job goes to and its facts, asked of the print system in turn: the user-defined
/// printer when one is in use and the print system knows it; when it does not, refused is called
/// (when given) and the command line's printer is taken; then that printer's port and driver, or
/// why Finish would refuse it. Each question keeps the spooler's own time limit.
CPrinterAnswer ChoosePrinter(const std::string& strCommandLinePrinter, const std::function<void()>& refused = {});

/// ChoosePrinter on a thread of its own, so that the wizard is on the screen while a slow server
/// answers; a question that ran out answers as a printer the print system does not know. The
/// user is told (STRING 3115) of a user-defined printer that cannot be used as soon as that is
/// known, on the thread that takes the answer.
class CPrinterQuestions {
public:
    /// Called on the questions' thread when there is something to take; its owner then takes it
    /// on its own thread (TakeAnswer).
    using Wake = std::function<void()>;

    /// Starts with the command line's printer (used when no user-defined printer is in use or can be).
    explicit CPrinterQuestions(std::string strCommandLinePrinter);
    /// Waits for a question still being asked (it ends within the spooler's time limit).
    ~CPrinterQuestions();
    CPrinterQuestions(const CPrinterQuestions&) = delete;
    CPrinterQuestions& operator=(const CPrinterQuestions&) = delete;

    /// Who is woken when there is something to take, at once when there is already; empty: nobody.
    void SetWake(Wake wake);
    /// Tells a user-defined printer that cannot be used once that is known, then gives the answer
    /// once it is in (a single time); nothing before.
    std::optional<CPrinterAnswer> TakeAnswer(IPrompter& prompter);
    /// Waits on the caller's thread until the answer is in, telling as TakeAnswer does.
    CPrinterAnswer WaitForAnswer(IPrompter& prompter);

private:
    struct Shared;

    std::shared_ptr<Shared> m_pShared;
    std::thread m_Thread;
    bool m_bTelling = false;
};
