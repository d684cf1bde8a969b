/*
 * Keeps printing in memory so a test can inspect it. openPrinter hands out Handle objects that
 * append documents and pages to the spooler's shared documents_ vector. The queue, default and
 * listing methods edit parallel per-name tables: printers_, models_, places_ and queues_. The
 * methods shown lock mutex_, and most log a line in calls_ before deciding whether to refuse. A
 * call is refused for an unknown name, a wrong handle state, or a failure armed with failAt, which
 * shouldFail counts down one call at a time; forget and shouldFail expect mutex_ to be held
 * already.
 */
#include "platform/tests/support/recording_spooler.h"

#include "platform/files.h"

#include <algorithm>

namespace platform {

// One open printer of the recording spooler. The spooler must outlive its handles.
//
// The handle walks through Open -> InDocument <-> InPage -> Finished; a call made in the wrong state
// is logged and refused without touching the state. A call in the right state that the spooler was
// told to fail is refused as well and leaves the state as it was.
class RecordingSpooler::Handle : public PrinterHandle {
public:
    Handle(RecordingSpooler& spooler, std::string printer) : spooler_(spooler), printer_(std::move(printer)) {}

    // Closing a handle in the middle of a document logs "cancel" before "close" and marks that
    // document cancelled, so an abandoned job shows in both documents() and calls(). A handle in
    // Open or Finished only logs "close". The destructor locks the spooler's mutex, so the spooler
    // has to still exist.
    ~Handle() override
    {
        std::lock_guard lock(spooler_.mutex_);
        if (state_ == State::InDocument || state_ == State::InPage) {
            spooler_.calls_.push_back("cancel");
            spooler_.documents_[document_].cancelled = true;
        }
        spooler_.calls_.push_back("close");
    }

    // The call is logged before the state check, so refused calls also appear in calls().
    bool startDocument(std::string_view documentName, std::string_view dataType) override
    {
        std::lock_guard lock(spooler_.mutex_);
        spooler_.calls_.push_back("startDocument " + std::string(documentName) + " " + std::string(dataType));
        // A handle runs at most one document: after endDocument or a cancel its state is Finished,
        // and every later startDocument is refused.
        if (state_ != State::Open || spooler_.shouldFail(Step::StartDocument))
            return false;
        Document document;
        document.printer = printer_;
        document.name = documentName;
        document.dataType = dataType;
        spooler_.documents_.push_back(std::move(document));
        // documents_ only ever grows, so this index stays valid for the handle's whole life.
        document_ = spooler_.documents_.size() - 1;
        state_ = State::InDocument;
        return true;
    }

    bool startPage() override
    {
        std::lock_guard lock(spooler_.mutex_);
        spooler_.calls_.push_back("startPage");
        if (state_ != State::InDocument || spooler_.shouldFail(Step::StartPage))
            return false;
        // Each page starts as an empty string that later writes append to.
        spooler_.documents_[document_].pages.emplace_back();
        state_ = State::InPage;
        return true;
    }

    // Unlike the other steps, write logs after deciding, with the byte count taken; a refusal logs
    // "write 0".
    bool write(const void* data, size_t size, size_t& written) override
    {
        // Cleared before anything else, so every refused call reports 0 bytes written.
        written = 0;
        std::lock_guard lock(spooler_.mutex_);
        // A null buffer is accepted only with size 0; that write succeeds, takes nothing and also
        // logs "write 0".
        if (state_ != State::InPage || (data == nullptr && size > 0) || spooler_.shouldFail(Step::Write)) {
            spooler_.calls_.push_back("write 0");
            return false;
        }
        // With limitWrites(4), a 10-byte write takes 4 bytes, sets written to 4 and logs "write
        // 4"; the caller must send the other 6 itself. A limit of 0 takes everything.
        const size_t taken = spooler_.writeLimit_ ? std::min(size, spooler_.writeLimit_) : size;
        if (taken > 0)
            spooler_.documents_[document_].pages.back().append(static_cast<const char*>(data), taken);
        spooler_.calls_.push_back("write " + std::to_string(taken));
        written = taken;
        return true;
    }

    bool endPage() override
    {
        std::lock_guard lock(spooler_.mutex_);
        spooler_.calls_.push_back("endPage");
        if (state_ != State::InPage || spooler_.shouldFail(Step::EndPage))
            return false;
        // Back to InDocument, so another startPage may follow.
        state_ = State::InDocument;
        return true;
    }

    bool endDocument() override
    {
        std::lock_guard lock(spooler_.mutex_);
        spooler_.calls_.push_back("endDocument");
        // Refused while a page is still open: every page must be ended first.
        if (state_ != State::InDocument || spooler_.shouldFail(Step::EndDocument))
            return false;
        spooler_.documents_[document_].ended = true;
        state_ = State::Finished;
        return true;
    }

    // The cancel is logged in every state, but in Open or Finished it changes neither the state
    // nor any document.
    void cancelDocument() override
    {
        std::lock_guard lock(spooler_.mutex_);
        spooler_.calls_.push_back("cancel");
        if (state_ == State::InDocument || state_ == State::InPage) {
            spooler_.documents_[document_].cancelled = true;
            state_ = State::Finished;
        }
    }

private:
    enum class State { Open, InDocument, InPage, Finished };

    RecordingSpooler& spooler_;
    const std::string printer_;
    State state_ = State::Open;
    size_t document_ = 0; // index into the spooler's documents once started
};

// The returned pointer is the same object passed to setSpooler, so the test can arm failures on it
// and read its documents and calls.
std::shared_ptr<RecordingSpooler> RecordingSpooler::install(std::string printerName)
{
    auto spooler = std::make_shared<RecordingSpooler>();
    spooler->addPrinter(std::move(printerName));
    setSpooler(spooler);
    return spooler;
}

// A name already known keeps its place in the listing order and only gets the new URI.
void RecordingSpooler::addPrinter(std::string name, std::string deviceUri)
{
    std::lock_guard lock(mutex_);
    for (auto& [known, uri] : printers_)
        if (known == name) {
            uri = std::move(deviceUri);
            return;
        }
    printers_.emplace_back(std::move(name), std::move(deviceUri));
}

// Each call adds its own counter. Calling failAt(Write, 2) twice makes only the second write fail,
// once, because both counters reach zero on the same call and are removed together.
void RecordingSpooler::failAt(Step step, int occurrence)
{
    if (occurrence < 1)
        return;
    std::lock_guard lock(mutex_);
    failures_.emplace_back(step, occurrence);
}

void RecordingSpooler::limitWrites(size_t maxBytes)
{
    std::lock_guard lock(mutex_);
    writeLimit_ = maxBytes;
}

std::vector<RecordingSpooler::Document> RecordingSpooler::documents() const
{
    std::lock_guard lock(mutex_);
    return documents_;
}

std::vector<std::string> RecordingSpooler::calls() const
{
    std::lock_guard lock(mutex_);
    return calls_;
}

// Counts one call of step against every pending failure of that step; true when one of them is due.
bool RecordingSpooler::shouldFail(Step step)
{
    bool fail = false;
    // Only counters for this step are decremented. Example: failAt(Write, 3) lets writes 1 and 2
    // pass (3 to 2, then 2 to 1) and fails write 3 (1 to 0). That counter is then erased, so later
    // writes pass again.
    for (auto& [failing, remaining] : failures_)
        if (failing == step && --remaining == 0)
            fail = true;
    std::erase_if(failures_, [](const auto& f) { return f.second <= 0; });
    return fail;
}

std::unique_ptr<PrinterHandle> RecordingSpooler::openPrinter(std::string_view printerName, std::string*)
{
    std::lock_guard lock(mutex_);
    calls_.push_back("open " + std::string(printerName));
    const bool known = std::any_of(printers_.begin(), printers_.end(),
                                   [&](const auto& p) { return p.first == printerName; });
    // An unknown printer is refused without using up an armed Open failure, because shouldFail is
    // reached only when known is true.
    if (!known || shouldFail(Step::Open))
        return nullptr;
    return std::make_unique<Handle>(*this, std::string(printerName));
}

std::optional<std::string> RecordingSpooler::deviceUri(std::string_view printerName)
{
    std::lock_guard lock(mutex_);
    for (const auto& [name, uri] : printers_)
        if (name == printerName) {
            // A printer added without a URI reports nothing, the same as an unknown one.
            if (uri.empty())
                return std::nullopt;
            return uri;
        }
    return std::nullopt;
}

void RecordingSpooler::setMakeAndModel(std::string_view name, std::string makeAndModel)
{
    std::lock_guard lock(mutex_);
    // Any earlier model for the name is replaced. The name need not be known yet, but makeAndModel
    // reports only the models of known printers.
    std::erase_if(models_, [&](const auto& m) { return m.first == name; });
    models_.emplace_back(std::string(name), std::move(makeAndModel));
}

bool RecordingSpooler::hasPrinter(std::string_view printerName, std::string*)
{
    std::lock_guard lock(mutex_);
    return std::any_of(printers_.begin(), printers_.end(), [&](const auto& p) { return p.first == printerName; });
}

std::optional<std::string> RecordingSpooler::makeAndModel(std::string_view printerName)
{
    std::lock_guard lock(mutex_);
    if (!std::any_of(printers_.begin(), printers_.end(), [&](const auto& p) { return p.first == printerName; }))
        return std::nullopt;
    for (const auto& [name, model] : models_)
        if (name == printerName && !model.empty())
            return model;
    return std::nullopt;
}

} // namespace platform

namespace platform {

void RecordingSpooler::setPlace(std::string_view name, std::string location, std::string info)
{
    std::lock_guard lock(mutex_);
    // At most one place is kept per name; the place's position does not matter, because
    // listDestinations follows printers_.
    std::erase_if(places_, [&](const Destination& d) { return d.name == name; });
    places_.push_back({std::string(name), {}, std::move(location), std::move(info)});
}

void RecordingSpooler::removePrinter(std::string_view name)
{
    std::lock_guard lock(mutex_);
    forget(name);
}

// Drops the name from every per-name table and clears the default if it named it. Recorded
// documents and calls stay.
void RecordingSpooler::forget(std::string_view name)
{
    std::erase_if(printers_, [&](const auto& p) { return p.first == name; });
    std::erase_if(models_, [&](const auto& m) { return m.first == name; });
    std::erase_if(places_, [&](const Destination& d) { return d.name == name; });
    std::erase_if(queues_, [&](const Queue& q) { return q.definition.name == name; });
    if (default_ == name)
        default_.clear();
}

std::vector<RecordingSpooler::Queue> RecordingSpooler::queues() const
{
    std::lock_guard lock(mutex_);
    return queues_;
}

void RecordingSpooler::setDevices(std::vector<std::string> uris)
{
    std::lock_guard lock(mutex_);
    devices_ = std::move(uris);
}

bool RecordingSpooler::addQueue(const QueueDefinition& queue, std::string* error)
{
    std::string ppd;
    // The PPD is read before the lock is taken, capped at 1 MiB. A file that cannot be read within
    // that cap refuses the queue, and an empty ppdPath gives an empty PPD.
    const bool readable = queue.ppdPath.empty()
                          || readFile(queue.ppdPath, ppd, size_t{1} << 20) == ReadStatus::Ok;
    std::lock_guard lock(mutex_);
    calls_.push_back("addQueue " + queue.name);
    if (queue.name.empty() || queue.deviceUri.empty() || !readable || shouldFail(Step::AddQueue)) {
        if (error)
            *error = "refused";
        return false;
    }
    // The make and model is the PPD's NickName, as CUPS takes it.
    std::string model;
    if (const size_t at = ppd.find("*NickName: \""); at != std::string::npos) {
        // 12 is the length of the marker, so a line *NickName: "Foo" yields Foo. Without a closing
        // quote, the rest of the file is taken.
        const size_t start = at + 12;
        model = ppd.substr(start, ppd.find('"', start) - start);
    }
    // An existing printer of the same name is replaced completely, so it moves to the end of the
    // listing and loses its old model and place. The default is cleared as well if it named that
    // printer.
    forget(queue.name);
    printers_.emplace_back(queue.name, queue.deviceUri);
    models_.emplace_back(queue.name, model);
    places_.push_back({queue.name, {}, {}, queue.info});
    queues_.push_back({queue, std::move(ppd)});
    return true;
}

bool RecordingSpooler::removeQueue(std::string_view name)
{
    std::lock_guard lock(mutex_);
    calls_.push_back("removeQueue " + std::string(name));
    const bool known = std::any_of(printers_.begin(), printers_.end(), [&](const auto& p) { return p.first == name; });
    // As in openPrinter, an unknown name does not use up an armed failure.
    if (!known || shouldFail(Step::RemoveQueue))
        return false;
    forget(name);
    return true;
}

bool RecordingSpooler::setDefaultDestination(std::string_view name)
{
    std::lock_guard lock(mutex_);
    calls_.push_back("setDefault " + std::string(name));
    const bool known = std::any_of(printers_.begin(), printers_.end(), [&](const auto& p) { return p.first == name; });
    if (!known || shouldFail(Step::SetDefault))
        return false;
    default_ = name;
    return true;
}

std::optional<std::string> RecordingSpooler::defaultDestination()
{
    std::lock_guard lock(mutex_);
    if (default_.empty())
        return std::nullopt;
    return default_;
}

// The time limit is not used; the reply is whatever setDevices stored last.
std::optional<std::vector<std::string>> RecordingSpooler::listDevices(std::chrono::milliseconds)
{
    std::lock_guard lock(mutex_);
    calls_.push_back("devices");
    if (shouldFail(Step::Devices))
        return std::nullopt;
    return devices_;
}

std::optional<std::vector<Destination>> RecordingSpooler::listDestinations(std::chrono::milliseconds)
{
    std::lock_guard lock(mutex_);
    calls_.push_back("list");
    if (shouldFail(Step::List))
        return std::nullopt;
    std::vector<Destination> list;
    // Each printer gives one entry, in printers_ order. The model and place are looked up by name,
    // and each is left empty when none is set.
    for (const auto& [name, uri] : printers_) {
        Destination destination{name, {}, {}, {}};
        for (const auto& [known, model] : models_)
            if (known == name)
                destination.makeAndModel = model;
        for (const Destination& place : places_)
            if (place.name == name) {
                destination.location = place.location;
                destination.info = place.info;
            }
        list.push_back(std::move(destination));
    }
    return list;
}

} // namespace platform
