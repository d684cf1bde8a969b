// The sending log component as its callers reach it: registered, created by ProgID or CLSID.
#include "platform/bstr.h"
#include "platform/com.h"
#include "platform/endpoint.h"
#include "platform/files.h"
#include "platform/library.h"
#include "platform/ole_date.h"
#include "platform/registry.h"
#include "platform/tests/support/test_support.h"
#include "sendlog/IQeltaLogTool.h"
#include "sendlog/log_store.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <gtest/gtest.h>
#include <thread>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;
using namespace platform::com;
using qelta::test::helperProgram;
using qelta::test::readTextFile;
using qelta::test::ScopedStateRoot;
using qelta::test::writeTextFile;

namespace {

// A fixed local time whose weekday field matches its date, so the formatted date and the rebuilt
// cookie below can be compared as exact strings.
platform::LocalTime thursdayFifth()
{
    platform::LocalTime t;
    t.year = 2026, t.month = 3, t.day = 5, t.dayOfWeek = 4, t.hour = 9, t.minute = 30, t.second = 0;
    return t;
}

// An ASSERT here returns only from this helper, not from the calling test, so the caller goes on
// and then fails at its own checks if the key or value could not be written.
void setMachineValue(const std::string& name, const std::string& value)
{
    RegistryKey key;
    ASSERT_EQ(RegistryKey::create(Hive::LocalMachine, "SOFTWARE\\KOVRA\\TQLSTL2", key), RegStatus::Ok);
    ASSERT_EQ(key.set(name, RegValue::string(value)), RegStatus::Ok);
}

// Waits (boundedly) for a file a started program writes.
bool waitForFile(const std::string& path)
{
    // The file is polled 1000 times at 10 ms, about ten seconds in all, and false is returned
    // instead of hanging so the caller's ASSERT_TRUE fails.
    for (int i = 0; i < 1000; ++i) {
        if (pathExists(path))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Each test loads the library, registers it, and creates the tool by ProgID. It also points
// SENDLOG_WORKER_ARGS at a file under the test's root; the tests read that file back to see the
// command line a started program got.
class Tool : public ::testing::Test {
protected:
    void SetUp() override
    {
        initializeThread();
        library = Library::load("sendlog.dll");
        ASSERT_TRUE(library) << Library::lastError();
        const auto reg = library->function<DllRegisterServerFn>("DllRegisterServer");
        ASSERT_TRUE(reg);
        // Registration comes before createInstance so that the ProgID used next can be resolved.
        ASSERT_EQ(reg(), S_OK);
        ASSERT_EQ(createInstance(kQeltaLogToolProgId, 23, tool), S_OK);
        ::setenv("SENDLOG_WORKER_ARGS", (root.path() + "/args").c_str(), 1);
    }
    void TearDown() override
    {
        // The tool is released before uninitializeThread, while the thread is still initialized.
        tool = nullptr;
        ::unsetenv("SENDLOG_WORKER_ARGS");
        uninitializeThread();
    }

    // Returns -1 if the call never wrote the id. EXPECT rather than ASSERT lets the helper still
    // return a value when the call fails.
    int32_t create(const std::string& document)
    {
        int32_t id = -1;
        EXPECT_EQ(tool->CreateLogData(Bstr("/no/image.tif").get(), Bstr(document).get(),
                                      dateFromLocalTime(thursdayFifth()), &id),
                  S_OK);
        return id;
    }

    // Members are destroyed in reverse order: tool, then library, then root.
    ScopedStateRoot root;
    std::shared_ptr<Library> library;
    Ptr<IQeltaLogTool> tool;
};

} // namespace

TEST_F(Tool, CreatedByProgIdAndClassId)
{
    Ptr<IQeltaLogTool> other;
    // The class must be creatable in both contexts, 7 and 23, and also through the versioned
    // ProgID.
    for (uint32_t context : {7u, 23u})
        EXPECT_EQ(createInstance(CLSID_QeltaLogTool, context, other), S_OK) << context;
    EXPECT_EQ(createInstance("sendlog.QeltaLogTool.1", 7, other), S_OK);
    CLSID clsid;
    ASSERT_EQ(classIdFromProgId(kQeltaLogToolProgId, clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_QeltaLogTool);
    // The count starts at 5 so that the -1 shows the call itself wrote it.
    int32_t count = 5;
    EXPECT_EQ(other->GetLogCount(&count), S_OK);
    EXPECT_EQ(count, -1) << "no root.xml yet";
}

// The first entry gets id 1, and its image lives in a folder named by the id padded to eight
// digits.
TEST_F(Tool, EntriesThroughTheInterface)
{
    const int32_t id = create("Quarterly report");
    EXPECT_EQ(id, 1);
    int32_t count = 0;
    EXPECT_EQ(tool->GetLogCount(&count), S_OK);
    EXPECT_EQ(count, 1);

    Bstr image, document, date;
    int32_t status = -1;
    ASSERT_EQ(tool->GetLogData(id, image.out(), document.out(), date.out(), &status), S_OK);
    EXPECT_EQ(document.ansi(), "Quarterly report");
    EXPECT_EQ(date.ansi(), "2026/03/05,09:30:00");
    EXPECT_EQ(status, 0);
    EXPECT_NE(image.ansi().find("/00000001/job_image.tif"), std::string::npos) << image.ansi();

    // The same BSTR goes into all three slots and 9 into status. A failed lookup must leave every
    // pointer and the status exactly as they were.
    Bstr keep("keep");
    BSTR kept[3] = {keep.get(), keep.get(), keep.get()};
    status = 9;
    EXPECT_EQ(tool->GetLogData(77, &kept[0], &kept[1], &kept[2], &status), S_FALSE);
    EXPECT_EQ(status, 9);
    for (BSTR b : kept)
        EXPECT_EQ(b, keep.get()) << "outputs set only on success";

    // The cookie the result monitor rebuilds from a notice.
    const std::string cookie =
        "quarterly REPORT-Th,  5 Mar 2026 09:30:00 " + std::to_string(timeZoneStandardBiasMinutes());
    int32_t found = 0;
    EXPECT_EQ(tool->FindLogID(Bstr(cookie).get(), &found), S_OK);
    EXPECT_EQ(found, id);
    found = 1234;
    EXPECT_EQ(tool->FindLogID(Bstr("no such job").get(), &found), S_FALSE);
    EXPECT_EQ(found, 1234);

    EXPECT_EQ(tool->AddLogProperty(id, Bstr("pageNumber").get(), Bstr("3").get()), S_OK);
    // A property name containing a space is refused with S_FALSE.
    EXPECT_EQ(tool->AddLogProperty(id, Bstr("bad name").get(), Bstr("3").get()), S_FALSE);
    Bstr value;
    EXPECT_EQ(tool->GetLogProperty(id, Bstr("pageNumber").get(), value.out()), S_OK);
    EXPECT_EQ(value.ansi(), "3");
    EXPECT_EQ(tool->AddLogDestination(id, Bstr("number").get(), Bstr("555").get()), S_OK);
    // After the flush, destination index 0 holds the added number and index 1 does not exist.
    EXPECT_EQ(tool->FlushLogDestination(id), S_OK);
    EXPECT_EQ(tool->GetDestination(id, 0, Bstr("number").get(), value.out()), S_OK);
    EXPECT_EQ(value.ansi(), "555");
    EXPECT_EQ(tool->GetDestination(id, 1, Bstr("number").get(), value.out()), S_FALSE);
    EXPECT_EQ(tool->ChangeLogStatus(id, 2), S_OK);
    EXPECT_EQ(tool->ChangeLogStatus(55, 2), S_FALSE);

    int32_t at = -1;
    EXPECT_EQ(tool->GetLogID(0, &at), S_OK);
    EXPECT_EQ(at, id);
    // An index past the end still returns S_OK, with the id 0.
    EXPECT_EQ(tool->GetLogID(5, &at), S_OK);
    EXPECT_EQ(at, 0);

    // Removing a second time gives S_FALSE, and the next entry gets id 2, so removed ids are not
    // handed out again.
    EXPECT_EQ(tool->RemoveLogData(id), S_OK);
    EXPECT_EQ(tool->RemoveLogData(id), S_FALSE);
    EXPECT_EQ(create("next"), 2);

    int32_t unchanged = 42;
    // An empty image path with a NaN date is refused, and the output is left as it was.
    EXPECT_EQ(tool->CreateLogData(Bstr("").get(), Bstr("x").get(), std::nan(""), &unchanged), S_FALSE);
    EXPECT_EQ(unchanged, 42);
}

TEST_F(Tool, AnIndexOlderThanItsEntriesHidesAndLosesNone)
{
    // A log folder put back from a copy: root.xml as it was after the first of three sends, then
    // two more sends. Every entry is listed again, in a folder of its own, whether or not its log
    // image could be copied.
    const std::string page = root.path() + "/page.tif";
    writeTextFile(page, "II*page");
    const std::string dir = CQeltaLog::LogDirectory(), rootXml = dir + "/root.xml";
    // This runs twice, once with a log image source that exists and once with one that was never
    // written.
    for (const bool logImage : {true, false}) {
        SCOPED_TRACE(logImage ? "with its log image" : "without its log image");
        // The log folder is cleared on each pass so ids start at 1 again.
        std::filesystem::remove_all(dir);
        auto send = [&](const std::string& document) {
            int32_t id = 0;
            EXPECT_EQ(tool->CreateLogData(Bstr(page).get(), Bstr(document).get(),
                                          dateFromLocalTime(thursdayFifth()), &id), S_OK);
            // gone.tif is never created, yet AddLogPropertyWithData must still succeed.
            const Bstr name("logImagePath"), file("log_image.tif"), source(logImage ? page : root.path() + "/gone.tif");
            EXPECT_EQ(tool->AddLogPropertyWithData(id, name.get(), file.get(), source.get()), S_OK);
            EXPECT_EQ(tool->AddLogProperty(id, Bstr("pageNumber").get(), Bstr("1").get()), S_OK);
            EXPECT_EQ(tool->AddLogDestination(id, Bstr("number").get(), Bstr("0123").get()), S_OK);
            EXPECT_EQ(tool->FlushLogDestination(id), S_OK);
        };
        send("doc1");
        const std::string copy = readTextFile(rootXml);
        send("doc2");
        send("doc3");
        // root.xml is put back to its state after doc1, so doc4 and doc5 must not take folders 2
        // and 3.
        writeTextFile(rootXml, copy);
        send("doc4");
        send("doc5");

        int32_t count = 0;
        ASSERT_EQ(tool->GetLogCount(&count), S_OK);
        ASSERT_EQ(count, 5);
        std::map<std::string, std::string> folderOf;
        for (int i = 0; i < count; ++i) {
            int32_t id = 0;
            ASSERT_EQ(tool->GetLogID(i, &id), S_OK);
            Bstr image, document, date;
            int32_t status = -1;
            ASSERT_EQ(tool->GetLogData(id, image.out(), document.out(), date.out(), &status), S_OK);
            // The results are keyed by document, so the order in which entries are listed does not
            // matter.
            folderOf[document.ansi()] = parentPath(image.ansi());
            EXPECT_EQ(readTextFile(image.ansi()), "II*page") << document.ansi();
            // log_image.tif exists only when its source existed.
            EXPECT_EQ(pathExists(parentPath(image.ansi()) + "/log_image.tif"), logImage);
        }
        const std::map<std::string, std::string> expected = {
            {"doc1", dir + "/00000001"}, {"doc2", dir + "/00000002"}, {"doc3", dir + "/00000003"},
            {"doc4", dir + "/00000004"}, {"doc5", dir + "/00000005"}};
        EXPECT_EQ(folderOf, expected);
    }
}

// A program stopped while it holds the log's lock (a debugger, SIGSTOP) keeps a send waiting no
// longer than the store's patience: the create fails saying the log is busy, and nothing is made.
TEST_F(Tool, AStoppedHolderOfTheLogsLockMakesTheLogBusy)
{
    const std::string dir = CQeltaLog::LogDirectory(), ready = root.path() + "/holding";
    ASSERT_EQ(create("before"), 1);
    const std::string index = readTextFile(dir + "/root.xml");
    // The child takes the lock, writes the marker, and then stops itself with SIGSTOP, so the lock
    // stays held without the child ending. _exit skips atexit handlers and static destructors in
    // the child.
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        const FileLock lock(dir + "/root.xml");
        writeTextFile(ready, "");
        ::raise(SIGSTOP);
        ::_exit(0);
    }
    // The create is only tried once the marker shows the lock is held.
    ASSERT_TRUE(waitForFile(ready));
    int32_t id = 0;
    // Any earlier error is taken first, so the text read afterwards comes from this create alone.
    takeErrorInfo();
    EXPECT_EQ(tool->CreateLogData(Bstr("").get(), Bstr("waits").get(), dateFromLocalTime(thursdayFifth()), &id), S_FALSE);
    const std::string said = takeErrorInfo();
    // rfind at position 0 is a prefix test: the message must begin with the folder and the wait of
    // 15 seconds.
    EXPECT_EQ(said.rfind("the sending log is busy: another program has held the lock of the log folder " + dir
                             + " for 15 seconds", 0), 0u) << said;
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    // The index is unchanged and the next id is 2, so the refused create wrote nothing and used up
    // no id.
    EXPECT_EQ(readTextFile(dir + "/root.xml"), index);
    EXPECT_EQ(create("after"), 2);
}

TEST_F(Tool, FlushOfAMissingEntryStillNotifies)
{
    auto endpoint = Endpoint::create("SendLogToolTest", "browser");
    ASSERT_TRUE(endpoint);
    // The message value and 1 are what come back as the posted message and its wParam.
    EXPECT_EQ(tool->RegisterRegacyCallback(static_cast<int32_t>(endpoint->handle()), 0xC010, 1), S_OK);
    // No entry 404 exists, yet the flush succeeds and still posts, with the id as lParam.
    EXPECT_EQ(tool->FlushLogData(404), S_OK);
    PostedMessage m;
    ASSERT_TRUE(endpoint->receive(m, 1000));
    EXPECT_EQ(m.message, 0xC010u);
    EXPECT_EQ(m.wParam, 1u);
    EXPECT_EQ(m.lParam, 404);
    EXPECT_EQ(tool->UnRegisterRegacyCallback(static_cast<int32_t>(endpoint->handle())), S_OK);
    // Unregistering a second time gives S_FALSE.
    EXPECT_EQ(tool->UnRegisterRegacyCallback(static_cast<int32_t>(endpoint->handle())), S_FALSE);
}

TEST_F(Tool, RegisteringWithADamagedRegistrationFileFails)
{
    const std::string list = platform::joinPath(CQeltaLog::LogDirectory(), "eventlist.plm");
    qelta::test::writeTextFile(list, "damaged");
    // The damaged registration file makes registering fail, and the file is left as it was.
    EXPECT_TRUE(FAILED(tool->RegisterRegacyCallback(7, 0xC010, 1)));
    EXPECT_EQ(qelta::test::readTextFile(list), "damaged") << "kept as it is";
}

TEST_F(Tool, PreviewStartsTheViewerWithItsCommandLine)
{
    const std::string args = root.path() + "/args";
    EXPECT_EQ(tool->LaunchPreview(0, Bstr("Title").get(), Bstr("/tmp/x.tif").get(), 1), S_FALSE) << "no Viewer";
    // The short wait lets any started program write before the check that none did.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(pathExists(args));

    setMachineValue("Viewer", helperProgram("sendlog_worker"));
    const std::string image = root.path() + "/log 1/job_image.tif";
    EXPECT_EQ(tool->LaunchPreview(0, Bstr("Quarterly report").get(), Bstr(image).get(), 1), S_OK);
    ASSERT_TRUE(waitForFile(args));
    // With the last argument 1 an /Edit line comes first. The title follows /T in quotes, and the
    // image path is quoted on its own line.
    EXPECT_EQ(readTextFile(args), "/Edit\n/T\"Quarterly report\"\n/P\n\"" + image + "\"\n");

    // The args file is deleted so the next wait sees only the new run's write.
    ASSERT_EQ(::unlink(args.c_str()), 0);
    EXPECT_EQ(tool->LaunchPreview(0, Bstr("Other").get(), Bstr(image).get(), 2), S_OK);
    ASSERT_TRUE(waitForFile(args));
    // With 2 the /Edit line is left out.
    EXPECT_EQ(readTextFile(args), "/T\"Other\"\n/P\n\"" + image + "\"\n");
}

TEST_F(Tool, LogBrowserFromTheRegistry)
{
    const std::string args = root.path() + "/args";
    setMachineValue("LogBrowser", helperProgram("sendlog_worker"));
    EXPECT_EQ(tool->LaunchLogBrowser(0), S_OK);
    ASSERT_TRUE(waitForFile(args));
    // The LogBrowser program is started with no arguments, so the file it writes is empty.
    EXPECT_EQ(readTextFile(args), "") << "started without parameters";
}
