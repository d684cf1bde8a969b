// The tray program as a process: one per user, its published values while it listens and after
// each way it is stopped, a crashed run's values replaced and its port kept, notices taken before a
// stop written or handled by the next start, results close together each shown in turn, a flood
// that leaves memory flat, and a start that cannot work saying so in a box that a stop signal still
// ends.
#include "common/registry_helper.h"
#include "common/spool_time.h"
#include "notice/noticelib.h"
#include "platform/bstr.h"
#include "platform/endpoint.h"
#include "platform/files.h"
#include "platform/library.h"
#include "platform/ole_date.h"
#include "resultmonitor/app/result_frame.h"
#include "resultmonitor/pending_notices.h"
#include "resultmonitor/tests/monitor_process.h"
#include "sample/notice_sender.h"
#include "sendlog/IQeltaLogTool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace {

using monitor_test::kCleared;
using monitor_test::MonitorProcess;
using monitor_test::MonitorStart;
using monitor_test::ReadPublished;
using monitor_test::WaitFor;

// The sending log of the state root with an entry for each of the jobs "Job 0" to "Job n-1", sent
// at one time, and the notices a device sends for them.
class SampleLog {
public:
    explicit SampleLog(int nJobs)
    {
        using namespace platform::com;
        initializeThread();
        m_pLibrary = platform::Library::load("sendlog.dll");
        EXPECT_TRUE(m_pLibrary) << platform::Library::lastError();
        EXPECT_EQ(m_pLibrary->function<DllRegisterServerFn>("DllRegisterServer")(), S_OK);
        EXPECT_EQ(createInstance(kQeltaLogToolProgId, CLSCTX_INPROC_SERVER, m_pTool), S_OK);
        m_When.year = 2026, m_When.month = 3, m_When.day = 5, m_When.dayOfWeek = 4, m_When.hour = 9, m_When.minute = 30;
        for (int i = 0; i < nJobs; ++i) {
            int32_t lId = 0;
            EXPECT_EQ(m_pTool->CreateLogData(platform::com::Bstr("/no/a.tif").get(), platform::com::Bstr(Job(i)).get(),
                                             platform::dateFromLocalTime(m_When), &lId),
                      S_OK);
            m_Ids.push_back(lId);
        }
    }
    ~SampleLog()
    {
        m_pTool = nullptr;
        platform::com::uninitializeThread();
    }
    static std::string Job(int i) { return "Job " + std::to_string(i); }
    /// Records the next job's entry whole, as a send does (the windows registered hear of it).
    void Add()
    {
        int32_t lId = 0;
        EXPECT_EQ(m_pTool->CreateLogData(platform::com::Bstr("/no/a.tif").get(),
                                         platform::com::Bstr(Job(static_cast<int>(m_Ids.size()))).get(),
                                         platform::dateFromLocalTime(m_When), &lId),
                  S_OK);
        EXPECT_EQ(m_pTool->FlushLogData(lId), S_OK);
        m_Ids.push_back(lId);
    }
    /// A finished-job notice (status 2 in the log), or one of another result.
    std::string Notice(int i, uint16_t wCode = 0x1130) const
    {
        return BuildNoticeRecord(2, wCode, Job(i), FormatSpoolTimeText(m_When), "Qelta Fax", "0123");
    }
    int32_t Status(int i)
    {
        BSTR image = nullptr, document = nullptr, date = nullptr;
        int32_t lStatus = -1;
        EXPECT_EQ(m_pTool->GetLogData(m_Ids[static_cast<size_t>(i)], &image, &document, &date, &lStatus), S_OK);
        platform::com::Bstr::adopt(image), platform::com::Bstr::adopt(document), platform::com::Bstr::adopt(date);
        return lStatus;
    }

private:
    std::shared_ptr<platform::Library> m_pLibrary;
    platform::com::Ptr<IQeltaLogTool> m_pTool;
    platform::LocalTime m_When;
    std::vector<int32_t> m_Ids;
};

// Waits until a monitor takes notices on port: a notice of a kind it drops is still taken.
bool WaitUntilTaking(int port)
{
    return WaitFor([&] { return SendNotice("127.0.0.1", port, BuildNoticeRecord(0, 0, "", "", "", ""), 1000); });
}

// The resident memory of a process, in KiB.
long ResidentKiB(int pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

// Sends from several threads until stop is set or every index up to count was tried; which were taken.
class Burst {
public:
    Burst(int nPort, int nCount, std::function<std::string(int)> fnRecord) : m_Taken(static_cast<size_t>(nCount))
    {
        for (int t = 0; t < 4; ++t)
            m_Threads.emplace_back([this, nPort, nCount, fnRecord] {
                for (int i = m_Next++; i < nCount && !m_bStop; i = m_Next++)
                    m_Taken[static_cast<size_t>(i)] = SendNotice("127.0.0.1", nPort, fnRecord(i), 2000) ? 1 : 0;
            });
    }
    /// Stops and waits for the senders; which indexes were taken.
    std::vector<char> Finish()
    {
        m_bStop = true;
        for (auto& thread : m_Threads)
            thread.join();
        m_Threads.clear();
        return m_Taken;
    }
    ~Burst()
    {
        if (!m_Threads.empty())
            Finish();
    }

private:
    std::vector<char> m_Taken;
    std::atomic<int> m_Next{0};
    std::atomic<bool> m_bStop{false};
    std::vector<std::thread> m_Threads;
};

TEST(MonitorProgram, ASecondStartEndsAtOnceAndTheFirstKeepsListening)
{
    qelta::test::ScopedStateRoot root;
    MonitorProcess first;
    ASSERT_TRUE(first.Started());
    const int port = first.WaitUntilListening();
    ASSERT_NE(port, 0);
    const platform::EndpointHandle handle = platform::findEndpoint(kMonitorClass, kMonitorTitle);
    EXPECT_NE(handle, 0u);

    MonitorProcess second;
    EXPECT_EQ(second.WaitForEnd(), 0);
    EXPECT_EQ(platform::findEndpoint(kMonitorClass, kMonitorTitle), handle) << "the first keeps its endpoint";
    EXPECT_EQ(ReadPublished(), (monitor_test::Published{std::to_string(port), "127.0.0.1", 1}));
    EXPECT_FALSE(first.WaitForEnd(0));
}

// Each way of stopping the monitor leaves the values cleared and the endpoint free.
TEST(MonitorProgram, ACloseRequestAndTheStopSignalsClearTheValues)
{
    const struct {
        const char* how;
        std::function<void(MonitorProcess&)> stop;
    } cases[] = {
        {"WM_CLOSE from another process",
         [](MonitorProcess&) {
             EXPECT_TRUE(platform::postMessage(platform::findEndpoint(kMonitorClass, kMonitorTitle), kWmClose, 0, 0));
         }},
        {"SIGTERM", [](MonitorProcess& m) { ::kill(m.Pid(), SIGTERM); }},
        {"SIGINT", [](MonitorProcess& m) { ::kill(m.Pid(), SIGINT); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        qelta::test::ScopedStateRoot root;
        MonitorProcess monitor;
        ASSERT_NE(monitor.WaitUntilListening(), 0);
        c.stop(monitor);
        EXPECT_EQ(monitor.WaitForEnd(), 0);
        EXPECT_EQ(ReadPublished(), kCleared);
        EXPECT_EQ(platform::findEndpoint(kMonitorClass, kMonitorTitle), 0u) << "the endpoint is released";
    }
}

// A start that cannot work says so on standard error and in a box, publishes no port, and a stop
// signal (a log-out, a service stop) ends it within a second while the box is open; once the
// cause is gone the next start listens and publishes.
TEST(MonitorProgram, AStartThatCannotWorkSaysSoPublishesNoPortAndEndsOnAStopWhileItsBoxIsOpen)
{
    const struct {
        const char* what;
        long fileSizeLimit;
        bool unusablePendingFolder;
        const char* said;
    } cases[] = {
        // Beyond the endpoint's few bytes nothing can be written: the registry's values neither.
        {"a full home", 64, false, "cannot record where the results of your faxes are to be sent"},
        {"a pending folder that another user holds", -1, true, "resultmonitor: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.unusablePendingFolder && ::geteuid() != 0) {
            std::printf("skipped (%s): only root can give a folder to another user\n", c.what);
            continue;
        }
        qelta::test::ScopedStateRoot root;
        {
            // A run before, stopped cleanly: the values are cleared, its port remembered.
            MonitorProcess before;
            ASSERT_NE(before.WaitUntilListening(), 0);
            ::kill(before.Pid(), SIGTERM);
            ASSERT_EQ(before.WaitForEnd(), 0);
        }
        const std::string pending = CPendingNotices::DefaultFolder();
        if (c.unusablePendingFolder) {
            ASSERT_TRUE(platform::createDirectories(pending));
            ASSERT_EQ(::chown(pending.c_str(), 54321, 54321), 0);
        }
        MonitorStart how;
        how.fileSizeLimit = c.fileSizeLimit;
        how.keepStderr = true;
        MonitorProcess stuck(how);
        EXPECT_TRUE(WaitFor([&] { return stuck.Said().find(c.said) != std::string::npos; })) << stuck.Said();
        EXPECT_FALSE(stuck.WaitForEnd(300)) << "its box holds it";
        EXPECT_EQ(ReadPublished(), kCleared);
        const auto asked = std::chrono::steady_clock::now();
        ::kill(stuck.Pid(), SIGTERM);
        EXPECT_EQ(stuck.WaitForEnd(2000), 1);
        EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(1));
        EXPECT_EQ(ReadPublished(), kCleared);
        EXPECT_EQ(platform::findEndpoint(kMonitorClass, kMonitorTitle), 0u) << "the endpoint is released";
        EXPECT_TRUE(platform::listFiles(platform::endpointFolder(), "h-*.lock").empty());

        if (c.unusablePendingFolder) {
            ASSERT_EQ(::chown(pending.c_str(), ::geteuid(), ::getegid()), 0);
        }
        MonitorProcess next;
        const int port = next.WaitUntilListening();
        EXPECT_NE(port, 0);
        EXPECT_TRUE(WaitUntilTaking(port));
        ::kill(next.Pid(), SIGTERM);
        EXPECT_EQ(next.WaitForEnd(), 0);
    }
}

TEST(MonitorProgram, AfterAKillTheNextMonitorReplacesTheDeadValues)
{
    qelta::test::ScopedStateRoot root;
    int deadPort = 0;
    {
        MonitorProcess crashed;
        deadPort = crashed.WaitUntilListening();
        ASSERT_NE(deadPort, 0);
        ::kill(crashed.Pid(), SIGKILL);
        EXPECT_EQ(crashed.WaitForEnd(), 128 + SIGKILL);
    }
    EXPECT_EQ(ReadPublished().running, 1u) << "a killed monitor cannot clear its values";

    MonitorProcess next;
    // Once a notice is taken on the dead one's port, the next monitor listens there.
    EXPECT_TRUE(WaitUntilTaking(deadPort));
    // The port now published is one that listens.
    EXPECT_TRUE(WaitFor([&] { return ReadPublished() == monitor_test::Published{std::to_string(deadPort), "127.0.0.1", 1}; }));
    EXPECT_NE(platform::findEndpoint(kMonitorClass, kMonitorTitle), 0u);
    ::kill(next.Pid(), SIGTERM);
    EXPECT_EQ(next.WaitForEnd(), 0);
}

// A job sent before a restart names the port its result goes to: the next monitor listens there.
TEST(MonitorProgram, TheNextMonitorListensOnThePortTheLastOnePublished)
{
    for (const int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signal);
        qelta::test::ScopedStateRoot root;
        int port = 0;
        {
            MonitorProcess first;
            port = first.WaitUntilListening();
            ASSERT_NE(port, 0);
            ::kill(first.Pid(), signal);
            ASSERT_TRUE(first.WaitForEnd());
        }
        MonitorProcess second;
        // Listening once its endpoint is there and the values are published again.
        EXPECT_TRUE(WaitFor([&] { return platform::findEndpoint(kMonitorClass, kMonitorTitle) != 0; }));
        EXPECT_TRUE(WaitUntilTaking(port)) << "nothing listens on the port the job was told";
        EXPECT_TRUE(WaitFor([&] { return ReadPublished() == monitor_test::Published{std::to_string(port), "127.0.0.1", 1}; }))
            << "published " << ReadPublished().port << ", before the restart " << port;
        ::kill(second.Pid(), SIGTERM);
        EXPECT_EQ(second.WaitForEnd(), 0);
    }
}

// A sender told its notice was taken can rely on it: a stop writes it into the log, and what a
// killed monitor had not handled the next start handles.
TEST(MonitorProgram, NoticesTakenBeforeAStopAreWrittenOrHandledByTheNextStart)
{
    constexpr int kJobs = 200;
    for (const int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signal);
        qelta::test::ScopedStateRoot root;
        SampleLog log(kJobs);
        std::vector<char> taken;
        {
            MonitorProcess monitor;
            const int port = monitor.WaitUntilListening();
            ASSERT_NE(port, 0);
            Burst burst(port, kJobs, [&](int i) { return log.Notice(i); });
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            ::kill(monitor.Pid(), signal);
            const auto ended = monitor.WaitForEnd();
            taken = burst.Finish();
            ASSERT_TRUE(ended);
            EXPECT_EQ(*ended, signal == SIGKILL ? 128 + SIGKILL : 0);
        }
        const auto count = std::count(taken.begin(), taken.end(), 1);
        EXPECT_GT(count, 0);
        for (int i = 0; i < kJobs && signal != SIGKILL; ++i) {
            if (taken[static_cast<size_t>(i)]) {
                EXPECT_EQ(log.Status(i), 2) << SampleLog::Job(i) << " taken, and written before the end";
            }
        }

        MonitorProcess next;
        const int nextPort = next.WaitUntilListening();
        ASSERT_NE(nextPort, 0);
        ASSERT_TRUE(WaitUntilTaking(nextPort));
        EXPECT_TRUE(WaitFor([&] {
            for (int i = 0; i < kJobs; ++i)
                if (taken[static_cast<size_t>(i)] && log.Status(i) != 2)
                    return false;
            return true;
        }, 5000));
        for (int i = 0; i < kJobs; ++i) {
            if (taken[static_cast<size_t>(i)]) {
                EXPECT_EQ(log.Status(i), 2) << SampleLog::Job(i) << " taken " << count;
            }
        }
        ::kill(next.Pid(), SIGTERM);
        EXPECT_EQ(next.WaitForEnd(), 0);
    }
}

// Results that come before their entry is in the log (a log put back from a backup, a send recorded
// late) are written once the entry is: at once while the monitor runs, else at its next start.
TEST(MonitorProgram, AResultThatCameBeforeItsEntryIsWrittenWhenTheEntryIs)
{
    qelta::test::ScopedStateRoot root;
    SampleLog log(0);
    const std::string kept = CPendingNotices::DefaultFolder();
    {
        MonitorProcess monitor;
        const int port = monitor.WaitUntilListening();
        ASSERT_NE(port, 0);
        for (const int i : {0, 1})
            ASSERT_TRUE(SendNotice("127.0.0.1", port, log.Notice(i)));
        ASSERT_TRUE(WaitFor([&] { return platform::listFiles(kept, "*.shown").size() == 2; }))
            << "shown, and kept for their entries";
        log.Add();
        EXPECT_TRUE(WaitFor([&] { return log.Status(0) == 2; }));
        ::kill(monitor.Pid(), SIGTERM);
        EXPECT_EQ(monitor.WaitForEnd(), 0);
    }
    log.Add();
    EXPECT_EQ(log.Status(1), 0);
    MonitorProcess next;
    ASSERT_NE(next.WaitUntilListening(), 0);
    EXPECT_TRUE(WaitFor([&] { return log.Status(1) == 2; }));
    EXPECT_TRUE(WaitFor([&] { return platform::listFiles(kept, "*").empty(); }));
    ::kill(next.Pid(), SIGTERM);
    EXPECT_EQ(next.WaitForEnd(), 0);
}

// A monitor that cannot write the log (the entries' folders given to another user, or, to a user
// who cannot do that, left read-only) says so once, in a box and on standard error, and goes on
// showing each result; the next start that can write the log writes them.
TEST(MonitorProgram, AMonitorThatCannotWriteTheLogSaysSoOnceAndShowsEveryResult)
{
    qelta::test::ScopedStateRoot root;
    SampleLog log(2);
    const std::string report = root.path() + "/popups.txt";
    const std::string kText = "resultmonitor: The results of your faxes cannot be written into the sending log (";
    const std::string logs = platform::nativePath(
        CRegistryHelper(HKEY_CURRENT_USER, kProductKeyPrefix).ReadString(kProductSubkey, "LogDirectory", ""));
    const auto entries = [&](bool bWritable) {
        for (const char* entry : {"/00000001", "/00000002"}) {
            const std::string folder = logs + entry;
            if (::geteuid() == 0)
                ASSERT_EQ(::chown(folder.c_str(), bWritable ? 0 : 54321, bWritable ? 0 : 54321), 0) << folder;
            else
                ASSERT_EQ(::chmod(folder.c_str(), bWritable ? 0700 : 0500), 0) << folder;
        }
    };
    entries(false);
    {
        MonitorStart how;
        how.keepStderr = true;
        how.sanitizerOptions = "verify_asan_link_order=0";
        how.environment = {{"LD_PRELOAD", QELTA_POPUP_WATCH}, {"QELTA_POPUP_WATCH", report}};
        MonitorProcess monitor(how);
        const int port = monitor.WaitUntilListening();
        ASSERT_NE(port, 0);
        EXPECT_TRUE(SendNotice("127.0.0.1", port, log.Notice(0)));
        EXPECT_TRUE(SendNotice("127.0.0.1", port, log.Notice(1, 0x1121))); // busy: status 4
        const auto shown = [&] {
            std::istringstream lines(qelta::test::readTextFile(report));
            std::string line;
            int n = 0;
            while (std::getline(lines, line))
                n += line.rfind("shown ", 0) == 0;
            return n;
        };
        EXPECT_TRUE(WaitFor([&] { return shown() == 2; }, 15000)) << qelta::test::readTextFile(report);
        EXPECT_TRUE(WaitFor([&] { return monitor.Said().find(kText) != std::string::npos; })) << monitor.Said();
        const std::string said = monitor.Said();
        EXPECT_EQ(said.find(kText), said.rfind(kText)) << "told once: " << said;
        ::kill(monitor.Pid(), SIGTERM);
        EXPECT_TRUE(monitor.WaitForEnd(5000));
    }
    entries(true);
    EXPECT_EQ(log.Status(0), 0);
    EXPECT_EQ(log.Status(1), 0);
    MonitorProcess next;
    ASSERT_NE(next.WaitUntilListening(), 0);
    EXPECT_TRUE(WaitFor([&] { return log.Status(0) == 2 && log.Status(1) == 4; }));
    ::kill(next.Pid(), SIGTERM);
    EXPECT_EQ(next.WaitForEnd(), 0);
}

// As a user whose faxes end close together meets them: a failure, a finish 0.1 s later and a
// cancel 0.1 s after that, on a fresh state, each on the screen in turn for its time (a watcher
// preloaded into the program notes when its pop-up comes and goes).
TEST(MonitorProgram, ResultsSentCloseTogetherAreEachShownInTurnForTheirTime)
{
    qelta::test::ScopedStateRoot root;
    constexpr int kDisplayMs = 1000;
    ASSERT_EQ(CRegistryMonitorSettings().WriteDword(kSettingDisplayTime, kDisplayMs), 1);
    const std::string report = root.path() + "/popups.txt";
    MonitorStart how;
    how.sanitizerOptions = "verify_asan_link_order=0";
    how.environment = {{"LD_PRELOAD", QELTA_POPUP_WATCH}, {"QELTA_POPUP_WATCH", report}};
    MonitorProcess monitor(how);
    const int port = monitor.WaitUntilListening();
    ASSERT_NE(port, 0);
    for (const uint16_t code : {0x1121, 0x1130, 0x1122}) {
        EXPECT_TRUE(SendNotice("127.0.0.1", port, BuildNoticeRecord(2, code, "Report", "20260305093000", "Qelta Fax", "0123")));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Each message's first line and how long it was on the screen, its slides included.
    std::vector<std::pair<std::string, long>> spans;
    WaitFor([&] {
        spans.clear();
        std::istringstream lines(qelta::test::readTextFile(report));
        std::string word, text;
        long ms = 0;
        while (lines >> word >> ms) {
            std::getline(lines, text);
            if (word == "shown")
                spans.emplace_back(text.substr(1), -ms);
            else if (!spans.empty())
                spans.back().second += ms;
        }
        return spans.size() == 3 && spans.back().second >= 0;
    }, 15000);
    ASSERT_EQ(spans.size(), 3u) << qelta::test::readTextFile(report);
    const char* expected[] = {"FAX Transmit : BUSY", "The job was finished with no error.", "FAX Transmit : CANCEL"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(spans[i].first, expected[i]);
        // The slide in takes 0.6 s of it.
        EXPECT_GE(spans[i].second, kDisplayMs + 550) << spans[i].first;
    }
    ::kill(monitor.Pid(), SIGTERM);
    EXPECT_EQ(monitor.WaitForEnd(), 0);
}

TEST(MonitorProgram, AFloodLeavesMemoryFlatAndTheNextRealNoticeIsHandledSoonAfter)
{
    qelta::test::ScopedStateRoot root;
    SampleLog log(1);
    // Under AddressSanitizer freed memory waits in a quarantine, which would count as growth here.
    // This child only measures; its leak check at exit is left out, as the checker's tracer crashes
    // now and then on the threads that the flood's pop-ups leave ending (the other program tests
    // check the monitor for leaks).
    MonitorStart how;
    how.sanitizerOptions = "quarantine_size_mb=0:thread_local_quarantine_size_kb=0:detect_leaks=0";
    MonitorProcess monitor(how);
    const int port = monitor.WaitUntilListening();
    ASSERT_NE(port, 0);
    // Floods of finished-job notices for jobs the log does not have, from the device's address: a
    // short one first (what a first pop-up and sound load is not growth), then a longer one.
    auto flood = [&](std::chrono::milliseconds length) {
        Burst burst(port, 1 << 30, [](int i) {
            return BuildNoticeRecord(2, 0x1130, "Flood " + std::to_string(i), "20260305093000", "Qelta Fax", "0123");
        });
        std::this_thread::sleep_for(length);
        burst.Finish();
    };
    flood(std::chrono::milliseconds(300));
    const long before = ResidentKiB(monitor.Pid());
    flood(std::chrono::milliseconds(1500));
    const long after = ResidentKiB(monitor.Pid());
    const auto ended = std::chrono::steady_clock::now();
    // The device's next notice, sent until it is taken (its address may have sent what it may for
    // a moment), updates its entry soon after the flood.
    EXPECT_TRUE(WaitFor([&] { return SendNotice("127.0.0.1", port, log.Notice(0), 1000); }, 8000));
    EXPECT_TRUE(WaitFor([&] { return log.Status(0) == 2; }, 8000));
    const auto took = std::chrono::steady_clock::now() - ended;
    EXPECT_LT(took, std::chrono::milliseconds(NOTICE_ADDRESS_INTERVAL_MS + 1000));
    EXPECT_LT(after - before, 2 * 1024) << "KiB more after the flood: " << before << " -> " << after;
    ::kill(monitor.Pid(), SIGTERM);
    EXPECT_EQ(monitor.WaitForEnd(), 0);
}

} // namespace
