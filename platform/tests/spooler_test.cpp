/*
 * Tests a spooler abstraction through a recording fake, the global spooler that code prints to, a
 * printer-name lookup and a CUPS-backed spooler. The fake logs each call as a string, whether it
 * is accepted or refused. It stores each started document with its pages and whether it ended or
 * was cancelled, and it can be told to fail a chosen step or to shorten writes. The helpers drive
 * a handle in the required order: open, startDocument, then startPage/write/endPage per page,
 * endDocument, and close when the handle is destroyed. The CUPS tests point the CUPS_SERVER
 * variable at servers that are missing or stall. They make their calls on a new thread and restore
 * the variable at the end.
 */
#include "platform/spooler.h"
#include "platform/tests/support/test_support.h"
#include "platform/tests/support/recording_spooler.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace platform;
using Step = RecordingSpooler::Step;
using Calls = std::vector<std::string>;

namespace {

// Makes a single write call and succeeds only when that call takes the whole buffer, so a short
// write under limitWrites counts as a failure here; callers that expect short writes loop on write
// themselves.
bool writeAll(PrinterHandle& printer, std::string_view bytes)
{
    size_t written = 0;
    if (!printer.write(bytes.data(), bytes.size(), written))
        return false;
    return written == bytes.size();
}

// Prints pages as a printing path does, stopping at the first refused call.
bool printDocument(PrinterHandle& printer, const std::vector<std::string>& pages)
{
    // The name and data type show up in the log as "startDocument Fax 0001 RAW", which several
    // expected call lists rely on.
    if (!printer.startDocument("Fax 0001", "RAW"))
        return false;
    // Short-circuiting means no call follows a refused one, so the log ends with the refused call
    // and then whatever destroying the handle records.
    for (const auto& page : pages)
        if (!printer.startPage() || !writeAll(printer, page) || !printer.endPage())
            return false;
    return printer.endDocument();
}

// Each test gets its own spooler with one printer that has a device URI, so logs and documents
// never carry over between tests.
std::shared_ptr<RecordingSpooler> spoolerWithPrinter()
{
    auto spooler = std::make_shared<RecordingSpooler>();
    spooler->addPrinter("Qelta Fax", "qeltafax:/modem0");
    return spooler;
}

} // namespace

TEST(RecordingSpooler, RecordsMultiPageRawDocument)
{
    auto spooler = spoolerWithPrinter();
    // The literal holds an embedded zero byte and a 0xff byte, so its length comes from sizeof
    // minus the terminator rather than from a C-string length: 23 - 1 = 22 bytes, logged as "write
    // 22".
    const char raw[] = "\x1b%-12345X@PJL\r\n\0\xff tail";
    const std::string binaryPage(raw, sizeof raw - 1);
    {
        // The inner scope destroys the handle before the documents are read, which is why "close"
        // is the last logged call.
        auto printer = spooler->openPrinter("Qelta Fax");
        ASSERT_TRUE(printer);
        // The empty third page still produces startPage, "write 0" and endPage, so an empty page
        // is stored rather than skipped.
        EXPECT_TRUE(printDocument(*printer, {"page one", binaryPage, ""}));
    }
    const auto documents = spooler->documents();
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(documents[0].printer, "Qelta Fax");
    EXPECT_EQ(documents[0].name, "Fax 0001");
    EXPECT_EQ(documents[0].dataType, "RAW");
    EXPECT_EQ(documents[0].pages, (std::vector<std::string>{"page one", binaryPage, ""}));
    EXPECT_TRUE(documents[0].ended);
    EXPECT_FALSE(documents[0].cancelled);
    EXPECT_EQ(spooler->calls(), (Calls{"open Qelta Fax", "startDocument Fax 0001 RAW", "startPage", "write 8",
                                       "endPage", "startPage", "write 22", "endPage", "startPage", "write 0",
                                       "endPage", "endDocument", "close"}));
}

TEST(RecordingSpooler, PrintersAndDeviceUris)
{
    auto spooler = spoolerWithPrinter();
    // A printer added without a URI reports nullopt. Adding the same name again replaces its URI,
    // as the call with a socket URI shows.
    spooler->addPrinter("Plain");
    EXPECT_EQ(spooler->deviceUri("Qelta Fax"), "qeltafax:/modem0");
    EXPECT_EQ(spooler->deviceUri("Plain"), std::nullopt);
    EXPECT_EQ(spooler->deviceUri("Nobody"), std::nullopt);
    spooler->addPrinter("Plain", "socket://192.0.2.7:9100");
    EXPECT_EQ(spooler->deviceUri("Plain"), "socket://192.0.2.7:9100");

    // Name matching is case-sensitive, so "qelta fax" fails. Each failed open is still logged, and
    // it logs no matching close.
    EXPECT_FALSE(spooler->openPrinter("Nobody"));
    EXPECT_FALSE(spooler->openPrinter("qelta fax"));
    EXPECT_EQ(spooler->calls(), (Calls{"open Nobody", "open qelta fax"}));
}

TEST(RecordingSpooler, CallsOutOfOrderAreRefusedAndLeaveTheDocumentIntact)
{
    auto spooler = spoolerWithPrinter();
    auto printer = spooler->openPrinter("Qelta Fax");
    ASSERT_TRUE(printer);
    // Preset to 99 so the test shows that a refused write resets the count to zero.
    size_t written = 99;
    // Before startDocument every page, write and end call is refused. Each one is still logged,
    // and none of them creates a document.
    EXPECT_FALSE(printer->startPage());
    EXPECT_FALSE(printer->write("x", 1, written));
    EXPECT_EQ(written, 0u);
    EXPECT_FALSE(printer->endPage());
    EXPECT_FALSE(printer->endDocument());
    EXPECT_TRUE(spooler->documents().empty());

    ASSERT_TRUE(printer->startDocument("Fax", "RAW"));
    // A second startDocument on a handle with an open document is refused.
    EXPECT_FALSE(printer->startDocument("Again", "RAW"));
    // Between pages, writes and endPage are refused. Inside a page, a nested startPage and an
    // endDocument are refused.
    EXPECT_FALSE(printer->write("x", 1, written));
    EXPECT_FALSE(printer->endPage());
    ASSERT_TRUE(printer->startPage());
    EXPECT_FALSE(printer->startPage());
    EXPECT_FALSE(printer->endDocument());
    // A null buffer with a nonzero length is refused and logged as "write 0": the logged number is
    // the count of bytes taken, not the count asked for.
    EXPECT_FALSE(printer->write(nullptr, 4, written));
    EXPECT_TRUE(writeAll(*printer, "abc"));
    EXPECT_TRUE(printer->endPage());
    EXPECT_TRUE(printer->endDocument());

    // A handle prints one document only.
    EXPECT_FALSE(printer->startDocument("Second", "RAW"));
    EXPECT_FALSE(printer->startPage());
    // The document already ended, so destroying the handle logs only "close" and no cancel.
    printer.reset();

    const auto documents = spooler->documents();
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(documents[0].pages, (std::vector<std::string>{"abc"}));
    EXPECT_TRUE(documents[0].ended);
    EXPECT_FALSE(documents[0].cancelled);
    // Refused calls keep their place in the log, so the log is a full record of what the handle
    // was asked to do, in order.
    EXPECT_EQ(spooler->calls(),
              (Calls{"open Qelta Fax", "startPage", "write 0", "endPage", "endDocument", "startDocument Fax RAW",
                     "startDocument Again RAW", "write 0", "endPage", "startPage", "startPage", "endDocument",
                     "write 0", "write 3", "endPage", "endDocument", "startDocument Second RAW", "startPage",
                     "close"}));
}

TEST(RecordingSpooler, EachStepCanBeMadeToFail)
{
    // Pairs each injectable step with the log entry its failing call leaves.
    struct Case {
        Step step;
        std::string failingCall;
    };
    const std::vector<Case> cases{{Step::StartDocument, "startDocument Fax 0001 RAW"},
                                  {Step::StartPage, "startPage"},
                                  {Step::Write, "write 0"},
                                  {Step::EndPage, "endPage"},
                                  {Step::EndDocument, "endDocument"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failingCall);
        auto spooler = spoolerWithPrinter();
        // With no count, failAt makes the very next call of that step fail.
        spooler->failAt(c.step);
        {
            auto printer = spooler->openPrinter("Qelta Fax");
            ASSERT_TRUE(printer);
            // printDocument stops at the injected failure. Destroying the handle then logs
            // "cancel" for a started document. A failed startDocument leaves nothing to cancel, so
            // the failing call itself sits just before "close".
            EXPECT_FALSE(printDocument(*printer, {"one", "two"}));
        }
        const auto calls = spooler->calls();
        // At least the open, the failing call and the close must be present for the index
        // arithmetic below.
        ASSERT_GE(calls.size(), 3u);
        // For Step::Write the failing entry is "write 0", because an injected write failure takes
        // no bytes.
        EXPECT_EQ(calls[calls.size() - 2], c.step == Step::StartDocument ? c.failingCall : "cancel");
        EXPECT_EQ(calls.back(), "close");
        const auto documents = spooler->documents();
        if (c.step == Step::StartDocument) {
            EXPECT_TRUE(documents.empty());
            continue;
        }
        // A document exists once startDocument has succeeded, and one closed after a failure is
        // marked cancelled, not ended.
        ASSERT_EQ(documents.size(), 1u);
        EXPECT_FALSE(documents[0].ended);
        EXPECT_TRUE(documents[0].cancelled);
        EXPECT_EQ(calls[calls.size() - 3], c.failingCall);

        // The failure was used up: the next document goes through.
        auto printer = spooler->openPrinter("Qelta Fax");
        ASSERT_TRUE(printer);
        EXPECT_TRUE(printDocument(*printer, {"one", "two"}));
    }
}

TEST(RecordingSpooler, FailuresCountOccurrencesFromNow)
{
    auto spooler = spoolerWithPrinter();
    // A count of n fails the nth call of that step from now. With n = 2, the first open succeeds,
    // the second fails and the third succeeds. Each returned handle here is a temporary that is
    // destroyed at once.
    spooler->failAt(Step::Open, 2);
    EXPECT_TRUE(spooler->openPrinter("Qelta Fax"));
    EXPECT_FALSE(spooler->openPrinter("Qelta Fax"));
    EXPECT_TRUE(spooler->openPrinter("Qelta Fax"));

    auto printer = spooler->openPrinter("Qelta Fax");
    ASSERT_TRUE(printer);
    ASSERT_TRUE(printer->startDocument("Fax", "RAW"));
    ASSERT_TRUE(printer->startPage());
    size_t written = 0;
    // Both failures are counted from this point, before any write. Trace: "aa" is write 1 and
    // passes, "bb" is write 2 and fails, "cc" is write 3 and fails, "dd" is write 4 and passes.
    // The page therefore holds "aadd".
    spooler->failAt(Step::Write, 2);
    spooler->failAt(Step::Write, 3);
    EXPECT_TRUE(printer->write("aa", 2, written));
    EXPECT_FALSE(printer->write("bb", 2, written));
    EXPECT_EQ(written, 0u);
    EXPECT_FALSE(printer->write("cc", 2, written));
    EXPECT_TRUE(printer->write("dd", 2, written));
    // A call refused for its order does not use up a pending failure.
    spooler->failAt(Step::EndDocument);
    // Refused because the handle is still inside a page. The pending injected failure is kept, so
    // the next endDocument after endPage is the one that fails, and the one after that succeeds.
    EXPECT_FALSE(printer->endDocument());
    EXPECT_TRUE(printer->endPage());
    EXPECT_FALSE(printer->endDocument());
    EXPECT_TRUE(printer->endDocument());
    EXPECT_EQ(spooler->documents().at(0).pages, (std::vector<std::string>{"aadd"}));

    // A count of zero schedules nothing, so the document that follows prints without failing.
    spooler->failAt(Step::StartPage, 0); // nothing to count
    EXPECT_TRUE(printDocument(*spooler->openPrinter("Qelta Fax"), {"x"}));
}

TEST(RecordingSpooler, ShortWritesTakeAtMostTheLimit)
{
    auto spooler = spoolerWithPrinter();
    // Each write now takes at most 3 bytes and reports what it took. Seven bytes go in as 3, 3 and
    // 1, logged as three writes, because the loop advances by the reported count.
    spooler->limitWrites(3);
    auto printer = spooler->openPrinter("Qelta Fax");
    ASSERT_TRUE(printer);
    // The data type is stored and logged exactly as given, in lower case here.
    ASSERT_TRUE(printer->startDocument("Fax", "raw"));
    ASSERT_TRUE(printer->startPage());
    const std::string bytes = "0123456";
    size_t done = 0;
    while (done < bytes.size()) {
        size_t written = 0;
        ASSERT_TRUE(printer->write(bytes.data() + done, bytes.size() - done, written));
        ASSERT_GT(written, 0u);
        done += written;
    }
    size_t written = 7;
    // A zero-length write succeeds and reports zero, so a caller looping on the count needs its
    // own end test.
    EXPECT_TRUE(printer->write(bytes.data(), 0, written));
    EXPECT_EQ(written, 0u);
    // A limit of zero lifts the limit, so all 9 bytes of "unlimited" go in one call.
    spooler->limitWrites(0);
    EXPECT_TRUE(writeAll(*printer, "unlimited"));
    EXPECT_TRUE(printer->endPage());
    EXPECT_TRUE(printer->endDocument());
    printer.reset();
    EXPECT_EQ(spooler->documents().at(0).pages, (std::vector<std::string>{"0123456unlimited"}));
    EXPECT_EQ(spooler->documents().at(0).dataType, "raw");
    EXPECT_EQ(spooler->calls(), (Calls{"open Qelta Fax", "startDocument Fax raw", "startPage", "write 3", "write 3",
                                       "write 1", "write 0", "write 9", "endPage", "endDocument", "close"}));
}

TEST(RecordingSpooler, ClosingCancelsOnlyAnUnfinishedDocument)
{
    auto spooler = spoolerWithPrinter();
    {
        // Each block destroys its handle at the closing brace, which is the moment closing cancels
        // an unfinished document.
        auto printer = spooler->openPrinter("Qelta Fax");
        ASSERT_TRUE(printer->startDocument("In page", "RAW"));
        ASSERT_TRUE(printer->startPage());
        ASSERT_TRUE(writeAll(*printer, "half"));
    }
    {
        auto printer = spooler->openPrinter("Qelta Fax");
        ASSERT_TRUE(printer->startDocument("Between pages", "RAW"));
    }
    {
        auto printer = spooler->openPrinter("Qelta Fax");
        ASSERT_TRUE(printer->startDocument("Cancelled", "RAW"));
        // After an explicit cancel, the handle refuses further page and document calls.
        printer->cancelDocument();
        EXPECT_FALSE(printer->startPage());
        EXPECT_FALSE(printer->endDocument());
    }
    {
        auto printer = spooler->openPrinter("Qelta Fax");
        ASSERT_TRUE(printDocument(*printer, {"done"}));
        // The call is logged as "cancel", but the completed document stays ended and not
        // cancelled.
        printer->cancelDocument(); // too late: the document is complete
    }
    // A handle with no started document adds no document, so four documents result from five
    // opens.
    spooler->openPrinter("Qelta Fax"); // nothing started: nothing to cancel

    const auto documents = spooler->documents();
    ASSERT_EQ(documents.size(), 4u);
    // The first three documents were cut short inside a page, between pages, or by an explicit
    // cancel, and all three end up alike: cancelled, not ended. The first keeps the data already
    // written.
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(documents[i].cancelled) << documents[i].name;
        EXPECT_FALSE(documents[i].ended) << documents[i].name;
    }
    EXPECT_EQ(documents[0].pages, (std::vector<std::string>{"half"}));
    EXPECT_TRUE(documents[3].ended);
    EXPECT_FALSE(documents[3].cancelled);

    const auto calls = spooler->calls();
    const Calls expectedTail{"open Qelta Fax", "startDocument Fax 0001 RAW", "startPage", "write 4", "endPage",
                             "endDocument", "cancel", "close", "open Qelta Fax", "close"};
    ASSERT_GE(calls.size(), expectedTail.size());
    // Compares the last ten log entries, which belong to the completed document and the empty
    // open. The cast turns the size into an iterator offset.
    EXPECT_EQ(Calls(calls.end() - static_cast<long>(expectedTail.size()), calls.end()), expectedTail);
    // The first ten entries show that closing without endDocument logs "cancel" before "close"
    // both inside a page and between pages.
    EXPECT_EQ(Calls(calls.begin(), calls.begin() + 10),
              (Calls{"open Qelta Fax", "startDocument In page RAW", "startPage", "write 4", "cancel", "close",
                     "open Qelta Fax", "startDocument Between pages RAW", "cancel", "close"}));
}

TEST(RecordingSpooler, HandlesOnSeveralThreads)
{
    auto spooler = spoolerWithPrinter();
    constexpr int kThreads = 4;
    constexpr int kDocuments = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&spooler, t] {
            for (int d = 0; d < kDocuments; ++d) {
                auto printer = spooler->openPrinter("Qelta Fax");
                const std::string page = "thread " + std::to_string(t);
                // Both pages carry the thread's own text, so a page from another thread landing in
                // this document would make its two pages differ.
                if (!printer || !printDocument(*printer, {page, page}))
                    ADD_FAILURE() << "thread " << t << " document " << d;
            }
        });
    for (auto& thread : threads)
        thread.join();
    const auto documents = spooler->documents();
    // 4 threads × 25 documents = 100 documents, none lost to concurrent use.
    ASSERT_EQ(documents.size(), static_cast<size_t>(kThreads * kDocuments));
    for (const auto& document : documents) {
        ASSERT_EQ(document.pages.size(), 2u);
        EXPECT_EQ(document.pages[0], document.pages[1]);
        EXPECT_TRUE(document.ended);
    }
    // Each document logs exactly 10 calls: open, startDocument, startPage/write/endPage twice,
    // endDocument and close. That gives 100 × 10 = 1000 entries.
    EXPECT_EQ(spooler->calls().size(), static_cast<size_t>(kThreads * kDocuments * 10));
}

TEST(Spooler, InstallingAndRestoring)
{
    auto fake = spoolerWithPrinter();
    // setSpooler returns the spooler it replaces. The one in place before any test is non-null and
    // is not the fake.
    const auto original = setSpooler(fake);
    ASSERT_TRUE(original);
    EXPECT_NE(original, fake);
    EXPECT_EQ(currentSpooler(), fake);
    EXPECT_TRUE(currentSpooler()->openPrinter("Qelta Fax"));

    EXPECT_EQ(setSpooler(original), fake);
    EXPECT_EQ(currentSpooler(), original);

    // Installing nothing goes back to a CUPS spooler.
    setSpooler(fake);
    // Installing null still returns the fake it replaced, and the new current spooler is not a
    // RecordingSpooler.
    EXPECT_EQ(setSpooler(nullptr), fake);
    const auto restored = currentSpooler();
    ASSERT_TRUE(restored);
    EXPECT_EQ(dynamic_cast<RecordingSpooler*>(restored.get()), nullptr);
    // Repeated queries return the same installed object rather than a new one each time.
    EXPECT_EQ(currentSpooler(), restored);
    // Puts the starting spooler back so later tests see the same global state.
    setSpooler(original);
}

// The one lookup of a printer's name, step by step: the recorded queue while it prints with the
// recorded driver, the queue name, a description only of a suite queue, the name as it stands;
// a recorded name only ever means a queue of its recorded driver, and any other name means only a
// raw queue or one of the suite's driver: with the setup's records, with only the install's
// printer list, and with neither (only a raw queue then).
TEST(Spooler, APrinterNameMeansTheQueueTheLookupFindsFirst)
{
    // In each entry the second field is the one printsWithDriver compares with the driver name,
    // and the fourth is the description that the lookup matches. The names "Fax:1" and "mfp" cover
    // a name taken as it stands and a queue whose driver reads "Local Raw Printer".
    const std::vector<Destination> queues{{"Qelta_Fax", "Office Laser", "", "Qelta Fax"},
                                          {"Front_Desk", "Office Laser", "", "Qelta Fax"},
                                          {"Lobby", "Office Laser", "", "Reception Fax"},
                                          {"Annex", "Qelta Driver", "", "Reception Fax"},
                                          {"Qelta_Fax_(1)", "Qelta Driver", "", "Qelta Fax (1)"},
                                          {"Fax:1", "Qelta Driver", "", ""},
                                          {"old_fax", "Office Laser", "", "Old Fax"},
                                          {"spare_fax", "Qelta Driver", "", ""},
                                          {"mfp", "Local Raw Printer", "", ""}};
    const auto suite = [](const Destination& queue) { return printsWithDriver(queue, "Qelta Driver"); };
    // Each record pairs a queue name with a printer name and its driver. "Gone" and "Gone_Too"
    // name queues that are not in the list, which is how the cases test records whose queue no
    // longer exists.
    const std::vector<PrinterRecord> records{{"Qelta_Fax_(1)", "Qelta Fax", "Qelta Driver"},
                                             {"Front_Desk", "Desk Fax", "Qelta Driver"},
                                             {"Gone", "Old Fax", "Qelta Driver"},
                                             {"Gone_Too", "Spare Fax", "Qelta Driver"}};
    // recorded has the records and the suite test. onlySuite also sets the third member to the
    // suite test. plain has neither records nor a suite.
    const PrinterLookup recorded{records, suite, {}}, onlySuite{records, suite, suite}, plain{};
    // listed has a suite test but no records. neither has no records and a test that no queue
    // passes, which leaves only the raw queue reachable.
    const PrinterLookup listed{{}, suite, {}}, neither{{}, [](const Destination&) { return false; }, {}};
    struct Case {
        std::string name;
        const PrinterLookup* lookup;
        std::string queue; // "" when none
    };
    const std::vector<Case> cases{
        {"Qelta Fax", &recorded, "Qelta_Fax_(1)"},  // the record before the queue of its queue name
        {"QELTA FAX", &recorded, "Qelta_Fax_(1)"},  // in any case
        {"Qelta Fax", &plain, "Qelta_Fax"},         // a lookup without a suite: the queue name
        {"Desk Fax", &recorded, ""},                // the recorded queue prints with another driver now
        {"Old Fax", &recorded, ""},                 // the recorded queue is gone: another driver's never answers
        {"Old Fax", &plain, "old_fax"},             // which it does without a suite
        {"Spare Fax", &recorded, "spare_fax"},      // a queue of the recorded driver does
        {"Reception Fax", &recorded, "Annex"},      // a description names only a suite queue
        {"Reception Fax", &plain, "Lobby"},         // without a suite: the first described so
        {"Fax:1", &recorded, "Fax:1"},              // the name as it stands, last
        {"Front Desk", &recorded, ""},              // a queue name of another driver's queue, beside records
        {"Front Desk", &plain, "Front_Desk"},       // which answers a lookup without a suite
        {"lobby", &recorded, ""},                   // nor does it by its own name
        {"MFP", &recorded, "mfp"},                  // a raw queue does
        {"qelta_fax_(1)", &recorded, "Qelta_Fax_(1)"}, // and a queue of the suite's driver
        {"Qelta Fax", &onlySuite, "Qelta_Fax_(1)"}, {"Front_Desk", &onlySuite, ""}, {"", &plain, ""},
        {"Qelta Fax", &listed, ""},                 // the queue name of another driver's queue, with a printer list
        {"Qelta Fax (1)", &listed, "Qelta_Fax_(1)"}, // a queue of the listed driver
        {"Reception Fax", &listed, "Annex"},        // described so
        {"Qelta Fax", &neither, ""},                // the home-folder trial: no record, no printer list
        {"Old Fax", &neither, ""},                  // no queue of a driver
        {"Reception Fax", &neither, ""},            // nor by a description
        {"mfp", &neither, "mfp"}};                  // only a raw queue
    for (const auto& c : cases) {
        // A null result means no queue and is shown as "" to compare with the expected name.
        const Destination* found = findPrinterQueue(queues, c.name, *c.lookup);
        EXPECT_EQ(found ? found->name : "", c.queue) << c.name;
    }
}

namespace {

// Runs f on a new thread: CUPS reads its server setting once per thread.
template <typename F>
void onFreshThread(F f)
{
    // Joining before returning keeps the caller's captured references alive and makes the thread's
    // EXPECT results count toward the current test.
    std::thread(f).join();
}

} // namespace

TEST(CupsSpooler, UnknownPrinterOnTheConfiguredServer)
{
    // The spooler is built on the test thread, while its calls run on the fresh thread that reads
    // the server setting.
    auto spooler = makeCupsSpooler();
    onFreshThread([&] {
        EXPECT_FALSE(spooler->openPrinter("qelta-no-such-printer-4711"));
        // An empty name is refused like an unknown one.
        EXPECT_FALSE(spooler->openPrinter(""));
        EXPECT_EQ(spooler->deviceUri("qelta-no-such-printer-4711"), std::nullopt);
    });
}

TEST(CupsSpooler, UnknownPrinterWhenNoServerAnswers)
{
    char folder[] = "/tmp/qelta-cups-XXXXXX";
    // mkdtemp fills in the trailing X's in place, so the socket path below lies in a folder that
    // exists but holds no socket.
    ASSERT_TRUE(::mkdtemp(folder));
    const std::string socket = std::string(folder) + "/cups.sock"; // never created
    const char* previous = std::getenv("CUPS_SERVER");
    const std::optional<std::string> saved = previous ? std::optional<std::string>(previous) : std::nullopt;
    // A loopback port that nobody listens on any more: the reason names the server with its port.
    int port = 0;
    ::close(qelta::test::listenOnLoopback(1, port));
    const std::string address = "127.0.0.1:" + std::to_string(port);

    // A socket path and a host:port are both tested, and the error text must name the server
    // exactly as it was configured.
    for (const std::string& server : {socket, address}) {
        ::setenv("CUPS_SERVER", server.c_str(), 1);
        // Built after setenv, and used on a fresh thread, so both the spooler and CUPS see the new
        // server.
        auto spooler = makeCupsSpooler();
        onFreshThread([&] {
            std::string error;
            EXPECT_FALSE(spooler->openPrinter("Qelta Fax", &error));
            EXPECT_EQ(error, "the CUPS server " + server + " cannot be reached");
            EXPECT_EQ(spooler->deviceUri("Qelta Fax"), std::nullopt);
            // Adding a queue reports the same unreachable-server reason through its error string.
            EXPECT_FALSE(spooler->addQueue({"Fax", "Fax", "qelta:/QELTA", ""}, &error));
            EXPECT_EQ(error, "the CUPS server " + server + " cannot be reached");
        });
    }

    saved ? ::setenv("CUPS_SERVER", saved->c_str(), 1) : ::unsetenv("CUPS_SERVER");
    ::rmdir(folder);
}

namespace {

// A server on 127.0.0.1 that takes every connection and its request but never answers one
// (silent), or answers with a status line and then one byte every 20 ms without end (trickling).
// It stops itself when the object goes.
class StallingServer {
public:
    // If the listener cannot be made, no thread starts and the test's port check fails.
    explicit StallingServer(bool trickle) : trickle_(trickle)
    {
        // A non-blocking listener lets the accept loop drain pending connections and then move on
        // instead of blocking.
        listener_ = qelta::test::listenOnLoopback(16, port_, SOCK_NONBLOCK);
        if (listener_ < 0)
            return;
        thread_ = std::thread([this] { serve(); });
    }
    // Setting stop_ ends the serve loop within one 20 ms round. Joining comes before closing the
    // accepted sockets, because only the serve thread touches connections_ until then.
    ~StallingServer()
    {
        stop_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        if (thread_.joinable())
            thread_.join();
        ::close(listener_);
        for (int fd : connections_)
            ::close(fd);
    }
    int port() const { return port_; }

private:
    // Every 20 ms: takes new connections, reads what came, and (trickling) sends one more byte of a
    // header that never ends. At most a minute, whatever happens.
    void serve()
    {
        std::vector<bool> answered;
        // 3000 rounds of 20 ms cap the server at about 60 seconds even if it is never stopped.
        for (int round = 0; round < 3000 && !stop_; ++round) {
            // Accepted sockets are non-blocking, so the recv loop below stops once no data is
            // waiting instead of hanging.
            for (int fd; (fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0;) {
                connections_.push_back(fd);
                answered.push_back(false);
            }
            for (size_t i = 0; i < connections_.size(); ++i) {
                char drain[4096];
                // Reads until recv returns 0 or -1, which means the peer has closed or nothing
                // more is waiting. This discards the request without ever parsing it.
                while (::recv(connections_[i], drain, sizeof drain, 0) > 0) {
                }
                if (!trickle_)
                    continue;
                // The status line goes out once per connection, tracked by answered, which runs in
                // parallel with connections_. Its 17 bytes include the CRLF. MSG_NOSIGNAL keeps a
                // closed client from raising SIGPIPE.
                if (!answered[i])
                    ::send(connections_[i], "HTTP/1.1 200 OK\r\n", 17, MSG_NOSIGNAL);
                answered[i] = true;
                ::send(connections_[i], "x", 1, MSG_NOSIGNAL);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    bool trickle_;
    int listener_ = -1, port_ = 0;
    // Atomic because the destructor's thread writes it while the serve thread reads it.
    std::atomic<bool> stop_{false};
    std::vector<int> connections_;
    std::thread thread_;
};

} // namespace

TEST(CupsSpooler, QueueCallsEndWithinTheTimeLimitWhenTheServerStallsOrTrickles)
{
    const char* previous = std::getenv("CUPS_SERVER");
    const std::optional<std::string> saved = previous ? std::optional<std::string>(previous) : std::nullopt;
    for (const bool trickle : {false, true}) {
        StallingServer server(trickle);
        ASSERT_GT(server.port(), 0);
        ::setenv("CUPS_SERVER", ("127.0.0.1:" + std::to_string(server.port())).c_str(), 1);
        // The same 800 ms limit is given to the spooler and used as the base for the elapsed-time
        // check.
        const auto limit = std::chrono::milliseconds(800);
        auto spooler = makeCupsSpooler(limit);
        onFreshThread([&] {
            using Clock = std::chrono::steady_clock;
            // Times one call and allows 3 seconds above the limit, so a call fails this check only
            // if it clearly outlasts the limit.
            const auto within = [&](const char* what, auto call) {
                const auto start = Clock::now();
                call();
                EXPECT_LT(Clock::now() - start, limit + std::chrono::seconds(3)) << what << (trickle ? " trickling" : " silent");
            };
            // The expected reason names the server with its port and differs from the
            // unreachable-server reason, so a timeout has to be reported as such.
            const std::string late =
                "the CUPS server 127.0.0.1:" + std::to_string(server.port()) + " did not answer in time";
            within("add", [&] {
                std::string error;
                EXPECT_FALSE(spooler->addQueue({"Fax", "Fax", "qelta:/QELTA", ""}, &error));
                EXPECT_EQ(error, late);
            });
            within("open", [&] {
                std::string error;
                EXPECT_FALSE(spooler->openPrinter("Fax", &error));
                EXPECT_EQ(error, late);
            });
            within("remove", [&] { EXPECT_FALSE(spooler->removeQueue("Fax")); });
            within("default", [&] { EXPECT_FALSE(spooler->setDefaultDestination("Fax")); });
            within("ask default", [&] { EXPECT_EQ(spooler->defaultDestination(), std::nullopt); });
            within("model", [&] { EXPECT_EQ(spooler->makeAndModel("Fax"), std::nullopt); });
            // listDestinations takes its own limit. Like the other queries, it returns nullopt
            // rather than a partial list when the server stalls.
            within("list", [&] { EXPECT_EQ(spooler->listDestinations(limit), std::nullopt); });
        });
    }
    // Restores or removes CUPS_SERVER as saved before the loop, so later tests see the original
    // setting.
    saved ? ::setenv("CUPS_SERVER", saved->c_str(), 1) : ::unsetenv("CUPS_SERVER");
}
