/*
 * Functions the setup libraries share for treating the fax printer as a CUPS queue. PlacePrinter
 * walks the candidate printer names against one listing of the queues. ListQueues and ListPorts
 * ask the spooler within kSpoolerTimeLimit. ShowBox sends a message to the hook, to a Qt box or to
 * standard error. MakeDefault and RemovePrinter share two HKLM values, so removing the queue gives
 * back the default that MakeDefault replaced.
 */
#include "setup/setup_core.h"

#include "common/registry_helper.h"
#include "platform/text.h"
#include "uiwidgets/view_helpers.h"

#include <QApplication>
#include <QMessageBox>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace setup {

namespace {

// Where MakeDefault remembers (HKLM, product key) the queue it made the default and the default
// that queue replaced.
constexpr const char* kDefaultQueueValue = "DefaultFaxQueue";
constexpr const char* kPreviousDefaultValue = "PreviousDefaultQueue";

// Matches queue names case-insensitively, and an empty name matches no queue, so an empty default
// or record never selects one.
const platform::Destination* QueueNamed(const std::vector<platform::Destination>& queues, std::string_view name)
{
    for (const auto& queue : queues)
        if (!name.empty() && platform::equalsNoCase(queue.name, name))
            return &queue;
    return nullptr;
}

} // namespace

PrinterPlace PlacePrinter(const std::vector<platform::Destination>& queues, std::string_view printerName,
                          const std::function<bool(const platform::Destination&)>& isSuite)
{
    // A name is taken when opening the printer by it would find a queue, or when its queue name is
    // a queue's already.
    const platform::PrinterLookup opened = platform::recordedPrinterLookup();
    const platform::PrinterLookup suite{opened.records, isSuite, isSuite};
    const auto taken = [&](const std::string& name) {
        return platform::findPrinterQueue(queues, name, opened) || QueueNamed(queues, platform::queueNameFor(name));
    };
    PrinterPlace place;
    std::string candidate(printerName);
    while (true) {
        // The suite test comes before the taken test, so a name whose queue is the suite's printer
        // ends the walk even though that name is taken.
        if (const auto* queue = platform::findPrinterQueue(queues, candidate, suite)) {
            place.suiteQueue = queue;
            break;
        }
        // The cap is checked first, so after 9,999 numbered names the walk stops at the last one
        // tried, taken or not. For example, with queues "Fax" and "Fax_(1)": "Fax" is taken by its
        // queue and "Fax (1)" by its queue name, so the walk ends at "Fax (2)" with taken = 2.
        if (place.taken >= 9999 || !taken(candidate))
            break;
        ++place.taken;
        candidate = std::string(printerName) + " (" + std::to_string(place.taken) + ")";
    }
    place.name = std::move(candidate);
    return place;
}

std::vector<platform::Destination> ListQueues(platform::Spooler& spooler)
{
    // A failed or timed-out listing gives an empty vector, which looks the same as a server with
    // no queues; callers that must tell the two apart call listDestinations themselves.
    return spooler.listDestinations(kSpoolerTimeLimit).value_or(std::vector<platform::Destination>{});
}

std::vector<std::string> ListPorts(platform::Spooler& spooler, bool withDevices)
{
    std::vector<std::string> ports;
    for (const auto& queue : ListQueues(spooler))
        if (auto uri = spooler.deviceUri(queue.name))
            ports.push_back(std::move(*uri));
    if (withDevices)
        for (auto& uri : spooler.listDevices(kSpoolerTimeLimit).value_or(std::vector<std::string>{}))
            ports.push_back(std::move(uri));
    return ports;
}

std::string InstallDirectory()
{
    return CRegistryHelper(HKEY_LOCAL_MACHINE, kProductKeyPrefix).ReadString(kProductSubkey, "TQL Directory", "");
}

std::string PrinterListFile(const std::string& installDirectory) { return installDirectory + "prname.ini"; }

// An existing application decides alone: a QCoreApplication that is not a QApplication means no
// widgets, even when DISPLAY is set.
bool DisplayAvailable()
{
    // Widgets need a QApplication: a caller with a plain core or GUI application gets none.
    if (QCoreApplication* application = QCoreApplication::instance())
        return qobject_cast<QApplication*>(application) != nullptr;
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* value = std::getenv(variable); value && *value)
            return true;
    return false;
}

std::unique_ptr<QApplication> EnsureApplication()
{
    // These are static because QApplication keeps referring to argc and argv for as long as it
    // lives.
    static int argc = 1;
    static char arg0[] = "setup";
    static char* argv[] = {arg0, nullptr};
    if (QCoreApplication::instance())
        return nullptr;
    return std::make_unique<QApplication>(argc, argv);
}

QMessageBox* MakeMessageBox(const std::string& caption, const std::string& text, uint32_t type)
{
    // The low nibble picks the buttons (0x24 & 0x0F = 0x04 gives Yes/No), and the 0x10 bit picks
    // the error icon for the other boxes.
    const bool question = (type & 0x0F) == kBoxYesNo;
    const auto icon = question ? QMessageBox::Question : (type & kIconError ? QMessageBox::Critical : QMessageBox::Information);
    auto* box = new QMessageBox(icon, QString::fromStdString(caption), QString::fromStdString(text),
                                question ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok);
    box->setObjectName("SetupMessageBox");
    SetDialogFrame(box);
    return box;
}

int32_t ShowBox(MessageBoxFn hook, void* owner, const std::string& caption, const std::string& text, uint32_t type)
{
    if (hook)
        return hook(owner, caption.c_str(), text.c_str(), type);
    const bool question = (type & 0x0F) == kBoxYesNo;
    if (!DisplayAvailable()) {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        return question ? kAnswerNo : kAnswerOk;
    }
    // Declared before the box, the application is destroyed after it, so the box never outlives
    // its QApplication.
    const auto application = EnsureApplication();
    std::unique_ptr<QMessageBox> box(MakeMessageBox(caption, text, type));
    const int answer = box->exec();
    if (question)
        return answer == QMessageBox::Yes ? kAnswerYes : kAnswerNo;
    return kAnswerOk;
}

bool MakeDefault(platform::Spooler& spooler, const std::vector<platform::Destination>& queues,
                 const platform::Destination& queue, const std::function<bool(const platform::Destination&)>& isSuite,
                 std::string* error)
{
    // With no default the current name is "", so replaced is null and "" is remembered as the
    // previous default.
    const std::string current = spooler.defaultDestination().value_or("");
    // When the queue is already the default, nothing is written, so a second call keeps the user's
    // default that was remembered first.
    if (platform::equalsNoCase(current, queue.name))
        return true;
    const platform::Destination* replaced = QueueNamed(queues, current);
    if (!spooler.setDefaultDestination(queue.name)) {
        if (error)
            *error = "the print server refused to make \"" + queue.name + "\" its default";
        return false;
    }
    const CRegistryHelper machine(HKEY_LOCAL_MACHINE, kProductKeyPrefix);
    // A default that is itself the suite's printer (an earlier call's) keeps the one it replaced.
    if (!replaced || !isSuite(*replaced))
        machine.WriteString(kProductSubkey, kPreviousDefaultValue, replaced ? replaced->name : "");
    machine.WriteString(kProductSubkey, kDefaultQueueValue, queue.name);
    return true;
}

void RemovePrinter(platform::Spooler& spooler, const std::string& printerName, const std::string& driverName)
{
    const auto listed = spooler.listDestinations(kSpoolerTimeLimit);
    if (!listed || printerName.empty())
        return; // nothing can be judged without the server's queues
    const auto& queues = *listed;
    const auto isSuite = [&](const platform::Destination& candidate) {
        return platform::printsWithDriver(candidate, driverName);
    };
    const platform::Destination* queue = nullptr;
    std::string recorded;
    // There is no break: when several records match, the last one wins.
    for (const auto& record : platform::recordedPrinters())
        if (platform::equalsNoCase(record.printer, printerName) && record.driver == driverName)
            recorded = record.queue;
    if (!recorded.empty()) {
        // Exactly the queue recorded, while it still prints with the driver; a queue of another
        // driver that took its name since is the user's.
        queue = QueueNamed(queues, recorded);
        // A record whose queue is gone, or that now prints with another driver, is dropped without
        // removing any queue.
        if (!queue || !isSuite(*queue)) {
            platform::forgetRecordedQueue(recorded);
            return;
        }
    } else {
        queue = PlacePrinter(queues, printerName, isSuite).suiteQueue;
    }
    if (!queue)
        return;
    // This is read before the removal, because afterwards the server no longer names the queue as
    // its default.
    const bool wasDefault = platform::equalsNoCase(spooler.defaultDestination().value_or(""), queue->name);
    if (!spooler.removeQueue(queue->name))
        return;
    platform::forgetRecordedQueue(queue->name);
    const CRegistryHelper machine(HKEY_LOCAL_MACHINE, kProductKeyPrefix);
    // The default is handled only when the value MakeDefault wrote names this queue.
    if (!platform::equalsNoCase(machine.ReadString(kProductSubkey, kDefaultQueueValue, ""), queue->name))
        return;
    // The default this queue replaced comes back, unless the user chose another one since.
    const std::string previous = machine.ReadString(kProductSubkey, kPreviousDefaultValue, "");
    // previous is checked against the listing taken before the removal; whether or not the default
    // is restored, both remembered values are cleared.
    if (wasDefault && QueueNamed(queues, previous))
        spooler.setDefaultDestination(previous);
    machine.WriteString(kProductSubkey, kDefaultQueueValue, "");
    machine.WriteString(kProductSubkey, kPreviousDefaultValue, "");
}

} // namespace setup
