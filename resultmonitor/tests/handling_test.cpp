// Job results from the record on the wire to the sending log, the sound and the pop-up, and the
// monitor's start, stop and hand-over from the listener's thread, over fakes of its surroundings
// and the real registry in a private state root.
#include "common/registry_helper.h"
#include "common/spool_time.h"
#include "platform/bstr.h"
#include "platform/library.h"
#include "platform/ole_date.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/tests/support/test_support.h"
#include "resultmonitor/job_result_notice.h"
#include "resultmonitor/monitor_controller.h"
#include "resultmonitor/result_texts.h"
#include "sendlog/IQeltaLogTool.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

using qelta::test::ScopedStateRoot;

namespace {

using Record = std::array<unsigned char, kJobResultNoticeBytes>;

// Copies without a terminator. The record is zeroed beforehand, so a text shorter than its field
// ends at the first zero byte.
void putText(Record& r, size_t nOffset, const std::string& s)
{
    std::memcpy(r.data() + nOffset, s.data(), s.size());
}

// Builds one wire record. The notice kind goes at offset 4 as little-endian 32 bits and the result
// code at offset 80 as little-endian 16 bits. The four texts go at their fixed offsets. The
// defaults give the cookie "Report-20260305093000", the one entry LogCalls starts with.
Record makeRecord(uint32_t nKind, uint16_t wCode, const std::string& strJob = "Report", const std::string& strTime = "20260305093000",
                  const std::string& strPrinter = "Qelta Fax", const std::string& strNumber = "0123-456")
{
    Record r{};
    r.fill(0);
    // Example: kind 2 gives bytes 02 00 00 00; setting byte 7 alone makes kinds such as
    // 0x01000002.
    r[4] = nKind & 0xFF, r[5] = (nKind >> 8) & 0xFF, r[6] = (nKind >> 16) & 0xFF, r[7] = nKind >> 24;
    // Result code 0x1149 is stored as 49 then 11.
    r[80] = wCode & 0xFF, r[81] = wCode >> 8;
    putText(r, 185, strJob);
    putText(r, 402, strTime);
    putText(r, 472, strPrinter);
    putText(r, 505, strNumber);
    return r;
}

struct FakeListener : IJobResultListener {
    // Records the address and port asked for. A nonzero nResult fails the start before any
    // callback is kept. Port 0 asks for any port and is answered with 40123.
    int Start(const std::string& strAddress, int& nPort, JobResultCallback pfn, void* pContext) override
    {
        strStartAddress = strAddress;
        nStartPort = nPort;
        if (nResult != 0)
            return nResult;
        nPort = nPort == 0 ? 40123 : nPort;
        callback = pfn;
        context = pContext;
        return 0;
    }
    void Stop() override
    {
        // Counts stops, so tests can check that a started listener is stopped once and an
        // unstarted one never.
        ++nStops;
        callback = nullptr;
    }
    // Delivers records as the listener does: on a thread of its own.
    void Deliver(int nPort, const std::vector<Record>& records)
    {
        EXPECT_EQ(DeliverCounting(nPort, records), records.size());
    }
    // As Deliver; how many the callback took.
    size_t DeliverCounting(int nPort, const std::vector<Record>& records)
    {
        size_t nTaken = 0;
        // The callback runs on a thread of its own that is joined before returning, so the
        // monitor's hand-over is exercised from outside the test thread. A record counts as taken
        // when the callback answers 1.
        std::thread([&] {
            for (const Record& r : records)
                nTaken += callback(0, nPort, r.data(), context) == 1 ? 1 : 0;
        }).join();
        return nTaken;
    }

    int nResult = 0;
    std::string strStartAddress;
    int nStartPort = -1;
    int nStops = 0;
    JobResultCallback callback = nullptr;
    void* context = nullptr;
};

// What the sending log holds and was asked; it outlives the log objects made over it.
struct LogCalls {
    // The preset entry matches makeRecord's default job and time, with log id 17.
    std::map<std::string, int32_t> entries{{"Report-20260305093000", 17}};
    std::vector<std::string> finds;
    std::vector<std::pair<int32_t, int32_t>> changes;
    bool bWritable = true;
    std::vector<std::pair<uint32_t, uint32_t>> registered; // window, message
};

struct FakeLog : IResultLog {
    explicit FakeLog(LogCalls& calls) : log(calls) {}
    // Every lookup is recorded. An unknown cookie answers S_FALSE rather than S_OK, which leaves
    // the result without its entry.
    HRESULT FindLogID(const std::string& strCookie, int32_t* pLogID) override
    {
        log.finds.push_back(strCookie);
        const auto it = log.entries.find(strCookie);
        if (it == log.entries.end())
            return S_FALSE;
        *pLogID = it->second;
        return S_OK;
    }
    HRESULT ChangeLogStatus(int32_t lLogID, int32_t lNewStatus) override
    {
        // An unwritable log sets error info before answering S_FALSE; the unwritable-log test
        // expects that text to reach fnLogUnwritable.
        if (!log.bWritable) {
            platform::com::setErrorInfo("No space left on device");
            return S_FALSE;
        }
        log.changes.emplace_back(lLogID, lNewStatus);
        return S_OK;
    }
    HRESULT RegisterForChanges(uint32_t nWindow, uint32_t nMessage) override
    {
        log.registered.emplace_back(nWindow, nMessage);
        return S_OK;
    }
    LogCalls& log;
};

struct Shown {
    int nPosition;
    uint32_t nIcon;
    std::string strText;
    int bAnimate;
    uint32_t dwTime;
};

// Records each message shown, ignoring its must-be-seen flag.
struct FakePopup : IPopupSink {
    void ShowPopup(int nPosition, uint32_t nIconId, const std::string& strText, int bAnimate, uint32_t dwTime,
                   bool) override
    {
        shown.push_back({nPosition, nIconId, strText, bAnimate, dwTime});
    }
    std::vector<Shown> shown;
};

struct FakeSound : ISoundSink {
    void PlayWave(uint32_t nWaveId) override { waves.push_back(nWaveId); }
    std::vector<uint32_t> waves;
};

// Tasks posted from the listener's thread are queued under the lock, and RunAll runs them on the
// test's thread as the UI thread would.
struct QueuePoster : IUiPoster {
    void Post(std::function<void()> fnTask) override
    {
        const std::lock_guard lock(mutex);
        tasks.push_back(std::move(fnTask));
    }
    size_t RunAll()
    {
        std::vector<std::function<void()>> run;
        {
            const std::lock_guard lock(mutex);
            // Tasks are swapped out before they run, so a task that posts does not block on the
            // mutex; its new task waits for the next RunAll.
            run.swap(tasks);
        }
        for (auto& task : run)
            task();
        return run.size();
    }
    std::mutex mutex;
    std::vector<std::function<void()>> tasks;
};

void writeSetting(const char* pszName, uint32_t dwValue)
{
    // Writes into TQLSTL2 under the scoped state root; the helper answers 1 on success.
    ASSERT_EQ(CRegistryHelper(HKEY_CURRENT_USER, "SOFTWARE\\Kovra\\").WriteDword("TQLSTL2", pszName, dwValue), 1);
}

std::string rtnString(const char* pszName)
{
    return CRegistryHelper(HKEY_CURRENT_USER, "SOFTWARE\\Kovra\\").ReadString("RTN", pszName, "<missing>");
}

uint32_t rtnRunning()
{
    // The default of 99 tells a missing value apart from the 0 and 1 the monitor writes.
    return CRegistryHelper(HKEY_CURRENT_USER, "SOFTWARE\\Kovra\\").ReadDword("RTN", "FAXRunning", 99);
}

class MonitorTest : public ::testing::Test {
protected:
    CResultMonitorParts Parts()
    {
        CResultMonitorParts parts;
        parts.pListener = &listener;
        parts.pPopup = &popup;
        parts.pSound = &sound;
        parts.pSettings = &settings;
        parts.pPoster = &poster;
        // Each call makes a new FakeLog over the shared LogCalls, so what was recorded outlives
        // each monitor. bHasLog false gives null, as a log that cannot be created does.
        parts.fnCreateLog = [this]() -> std::unique_ptr<IResultLog> {
            if (!bHasLog)
                return nullptr;
            return std::make_unique<FakeLog>(log);
        };
        parts.fnOwnAddress = [] { return std::string("127.0.0.1"); };
        return parts;
    }

    // One notice through the whole path: the listener's thread, the poster, the handling.
    void Handle(uint16_t wCode, uint32_t nKind = 2)
    {
        // The monitor is destroyed on return, after its one posted task has run.
        CResultMonitor monitor(Parts());
        monitor.Start();
        listener.Deliver(monitor.GetPort(), {makeRecord(nKind, wCode)});
        EXPECT_EQ(poster.RunAll(), 1u);
    }

    ScopedStateRoot root;
    FakeListener listener;
    FakePopup popup;
    FakeSound sound;
    CRegistryMonitorSettings settings;
    QueuePoster poster;
    bool bHasLog = true;
    LogCalls log;
};

// ---- the result codes ----

struct CodeCase {
    uint16_t wCode;
    int nKind;
    const char* pszText;
    uint32_t nIcon, nWave;
    int32_t lStatus;
    const char* pszSetting;
    // Shown with the setting missing, 0 and 1.
    bool bShownMissing, bShownOff, bShownOn;
};

// Columns: code, kind, first text line, icon, wave, log status, setting name, then shown with the
// setting missing, 0 and 1. 0x1130 and 0x1230 are both finished, since only phase 0x10 makes byte
// 0x30 reserved. The reserved row is the only one shown at 0 and hidden when missing or 1.
const CodeCase kCodes[] = {
    {0x1130, 0, "The job was finished with no error.", 134, 141, 2, "RtnSuccessResult", true, false, true},
    {0x1230, 0, "The job was finished with no error.", 134, 141, 2, "RtnSuccessResult", true, false, true},
    {0x1030, 1, "The job was reserved with no error.", 133, 139, 1, "RtnNoAlertFAXRtn1", false, true, false},
    {0x1122, 3, "FAX Transmit : CANCEL", 135, 143, 3, "RtnCancelResult", true, false, true},
    {0x10C8, 2, "Memory Reservation : PARTLY SUCCEED", 136, 142, 4, "RtnErrorResult", true, false, true},
    {0x005B, 2, "FAX Result : ", 136, 142, 4, "RtnErrorResult", true, false, true},
    {0x1100, 2, "FAX Transmit : FAIL", 136, 142, 4, "RtnErrorResult", true, false, true},
    {0x1120, 2, "FAX Transmit : FAIL", 136, 142, 4, "RtnErrorResult", true, false, true},
    {0x1121, 2, "FAX Transmit : BUSY", 136, 142, 4, "RtnErrorResult", true, false, true},
    {0x1149, 2, "FAX Transmit : ACCOUNT LIMIT ERROR", 136, 142, 4, "RtnErrorResult", true, false, true},
    {0x115A, 2, "FAX Transmit : FAIL", 136, 142, 4, "RtnErrorResult", true, false, true},
    {0x115B, 2, "FAX Transmit : ", 136, 142, 4, "RtnErrorResult", true, false, true},
    {0x1233, 2, "FAX Result : PASS# NG", 136, 142, 4, "RtnErrorResult", true, false, true},
    {0x1222, 3, "FAX Result : CANCEL", 135, 143, 3, "RtnCancelResult", true, false, true},
};

TEST_F(MonitorTest, EachResultCodeGivesItsKindTextIconSoundAndStatusAndIsShownAsItsSettingSays)
{
    for (const CodeCase& c : kCodes)
        for (const std::optional<uint32_t> setting : {std::optional<uint32_t>(), std::optional<uint32_t>(0u),
                                                      std::optional<uint32_t>(1u)}) {
            SCOPED_TRACE(testing::Message() << std::hex << "code 0x" << c.wCode << std::dec << " setting "
                                            << (setting ? std::to_string(*setting) : "missing"));
            // Each case gets a fresh state root, so one case's setting never carries into the
            // next.
            ScopedStateRoot fresh;
            if (setting)
                writeSetting(c.pszSetting, *setting);
            popup.shown.clear();
            sound.waves.clear();
            log.changes.clear();
            EXPECT_EQ(GetResultKind(c.wCode), c.nKind);
            EXPECT_EQ(GetResultText(c.wCode), c.pszText);
            Handle(c.wCode);
            EXPECT_EQ(log.changes, (std::vector<std::pair<int32_t, int32_t>>{{17, c.lStatus}}));
            EXPECT_EQ(sound.waves, std::vector<uint32_t>{c.nWave});
            // Missing, 0 and 1 select bShownMissing, bShownOff and bShownOn in that order.
            const bool bExpected = !setting ? c.bShownMissing : *setting ? c.bShownOn : c.bShownOff;
            ASSERT_EQ(popup.shown.size(), bExpected ? 1u : 0u);
            if (bExpected) {
                EXPECT_EQ(popup.shown[0].nIcon, c.nIcon);
                // Only the text before the blank line is compared; the rest holds the notice's
                // details.
                EXPECT_EQ(popup.shown[0].strText.substr(0, popup.shown[0].strText.find("\n\n")), c.pszText);
            }
        }
}

TEST_F(MonitorTest, EveryResultByteOfEveryPhaseReadsItsTextFromTheStringsFile)
{
    // The result texts of bytes 32 to 90, in order.
    const char* const kTexts[] = {"FAIL", "BUSY", "CANCEL", "P.FAIL", "FAIL", "FAIL", "MEM.FULL", "FAIL", "FAIL",
        "LENGTH OVER", "LENGTH OVER", "FAIL", "ORIGINAL ERROR", "FAIL", "NO RESPONSE", "TX DECODE ERROR", "OK",
        "NO RX POLL", "RX POLL FAIL", "PASS# NG", "FAIL", "FAIL", "FAIL", "FAIL", "NO REL RX", "FAIL", "FAIL",
        "RX NO F-CODE POLL", "NO F-CODE POLL", "RX POLL# NG", "F POLL PASS# NG", "NO F FUNC", "NO F-CODE", "FAIL",
        "FAIL", "F PASS# NG", "BOX NO.NG", "MEMORY OVER", "JOB MEMORY OVER", "QELTA SENDING DATA ERROR",
        "ACCOUNT NUMBER ERROR", "ACCOUNT LIMIT ERROR", "FOLDER PASSWORD ERROR", "DEVICE BUSY. PLEASE TRY AGAIN LATER.",
        "FAIL", "FAIL", "FAIL", "FAIL", "NETWORK ERR", "NG REPORT", "NO REPORT", "NG LIMIT", "REJECTED", "FAIL",
        "RECEIVED", "FAIL", "FAIL", "FAIL", "FAIL"};
    static_assert(std::size(kTexts) == 59);
    const std::pair<uint8_t, std::string> kPhases[] = {
        {0x10, "Memory Reservation : "}, {0x11, "FAX Transmit : "}, {0x00, "FAX Result : "}, {0xFF, "FAX Result : "}};
    for (const auto& [byPhase, strPrefix] : kPhases)
        for (int nByte = 0; nByte < 256; ++nByte) {
            if (nByte == 0x30 || nByte == 0x22)
                continue; // whole texts, and the cancelled text checked above
            // Mirrors ResultStringId: bytes 0 to 31 read FAIL, 32 to 90 come from the table, 0xC8
            // reads PARTLY SUCCEED, and any other byte leaves the prefix alone.
            const std::string strResult = nByte <= 31 ? "FAIL" : nByte <= 90 ? kTexts[nByte - 32] : nByte == 0xC8 ? "PARTLY SUCCEED" : "";
            // Phases 0x00 and 0xFF both expect the general prefix.
            EXPECT_EQ(GetResultText(static_cast<uint16_t>(byPhase << 8 | nByte)), strPrefix + strResult)
                << "phase " << int(byPhase) << " byte " << nByte;
        }
}

TEST_F(MonitorTest, TheMessageKeepsItsBlanksAndTabsAndTheSoundAndLogFollowTheirSettings)
{
    // With sound off, corner 1, no animation and 2500 ms, the pop-up carries each setting as
    // written, and the log is still looked up by the cookie.
    writeSetting("RtnSound", 0);
    writeSetting("RtnViewPosition", 1);
    writeSetting("RtnEnableAnimation", 0);
    writeSetting("RtnDisplayTime", 2500);
    Handle(0x1121);
    ASSERT_EQ(popup.shown.size(), 1u);
    EXPECT_EQ(popup.shown[0].strText,
              "FAX Transmit : BUSY\n\nPrinter:    \tQelta Fax\nJob Name:   \tReport\nFAX Number: \t0123-456");
    EXPECT_EQ(popup.shown[0].nPosition, 1);
    EXPECT_EQ(popup.shown[0].bAnimate, 0);
    EXPECT_EQ(popup.shown[0].dwTime, 2500u);
    EXPECT_TRUE(sound.waves.empty());
    EXPECT_EQ(log.finds, std::vector<std::string>{"Report-20260305093000"});
}

TEST(NoticeRecordTest, FieldsFillingTheirRoomEndThereAndNumbersAreLittleEndian)
{
    // Each text fills its field exactly, with no zero after it. The lengths are the gaps between
    // offsets: 185 to 402 is 217, and 402 to 472 is 70.
    const std::string strJob(217, 'j'), strTime(70, 't'), strPrinter(33, 'p'), strNumber(95, 'n');
    Record r = makeRecord(0x02, 0x1149, strJob, strTime, strPrinter, strNumber);
    const CJobResultNotice notice(r.data());
    EXPECT_EQ(notice.GetJobName(), strJob);
    EXPECT_EQ(notice.GetJobTime(), strTime);
    EXPECT_EQ(notice.GetPrinterName(), strPrinter);
    EXPECT_EQ(notice.GetFaxNumber(), strNumber);
    EXPECT_EQ(BuildLogCookie(notice), strJob + "-" + strTime);
    EXPECT_EQ(BuildResultMessage(notice), "FAX Transmit : ACCOUNT LIMIT ERROR\n\nPrinter:    \t" + strPrinter +
                                              "\nJob Name:   \t" + strJob + "\nFAX Number: \t" + strNumber);
    EXPECT_EQ(notice.GetNoticeKind(), 2u);
    EXPECT_EQ(notice.GetResultCode(), 0x1149);
    r[4] = 0, r[7] = 2; // 2 in the high byte is a kind of 0x02000000
    EXPECT_EQ(CJobResultNotice(r.data()).GetNoticeKind(), 0x02000000u);
}

// ---- the hand-over and the sending log ----

TEST_F(MonitorTest, OnlyKindsOneAndTwoOnTheListenedPortReachTheUiThread)
{
    // Deliver expects the callback to answer 1 for every record, dropped ones too. Only the kind-1
    // record on the listened port is posted, so exactly one task runs.
    CResultMonitor monitor(Parts());
    monitor.Start();
    const int nPort = monitor.GetPort();
    Record big = makeRecord(2, 0x1130);
    big[7] = 1; // kind 0x01000002
    listener.Deliver(nPort, {makeRecord(0, 0x1130), makeRecord(3, 0x1130), big, makeRecord(1, 0x1130)});
    listener.Deliver(nPort + 1, {makeRecord(2, 0x1130)});
    // A null record is also answered 1 and posts nothing.
    EXPECT_EQ(listener.callback(0, nPort, nullptr, listener.context), 1);
    EXPECT_EQ(poster.RunAll(), 1u);
    EXPECT_EQ(popup.shown.size(), 1u);
    EXPECT_EQ(log.changes.size(), 1u);
}

// A result whose entry is not (yet) in the log, or with no log at all, is shown at once and only
// once; it stays kept and is written when the log changes, or at a later start, and is given
// up after 30 days.
TEST_F(MonitorTest, AResultWithoutItsEntryIsShownOnceAndWrittenWhenTheEntryComes)
{
    // The folder where results still waiting for their log entry are kept, one file each.
    const std::string kept = CPendingNotices::DefaultFolder();
    const auto keptCount = [&] { return platform::listFiles(kept, "*").size(); };
    CResultMonitorParts parts = Parts();
    // The window the log is asked to post change messages to.
    parts.nLogWindow = 7;
    // An empty log, so the result's entry is not there yet.
    log.entries.clear();
    {
        CResultMonitor monitor(parts);
        monitor.Start();
        EXPECT_EQ(log.registered, (std::vector<std::pair<uint32_t, uint32_t>>{{7, kLogChangedMessage}}));
        listener.Deliver(monitor.GetPort(), {makeRecord(2, 0x1130)});
        EXPECT_EQ(poster.RunAll(), 1u);
        EXPECT_EQ(popup.shown.size(), 1u);
        EXPECT_EQ(sound.waves, std::vector<uint32_t>{141});
        // While the entry is still missing, a log change leaves the result kept.
        monitor.OnLogChanged(); // another job's entry
        EXPECT_EQ(monitor.UnloggedCount(), 1u);
        EXPECT_EQ(keptCount(), 1u);
        log.entries = {{"Report-20260305093000", 17}};
        monitor.OnLogChanged();
        EXPECT_EQ(log.changes, (std::vector<std::pair<int32_t, int32_t>>{{17, 2}}));
        EXPECT_EQ(monitor.UnloggedCount(), 0u);
        EXPECT_EQ(keptCount(), 0u);
    }

    // Ended while waiting; the next starts (one without a log) try again, never showing it again.
    log.entries.clear();
    log.changes.clear();
    {
        CResultMonitor monitor(parts);
        monitor.Start();
        listener.Deliver(monitor.GetPort(), {makeRecord(2, 0x1122)});
        EXPECT_EQ(poster.RunAll(), 1u);
    }
    // First a start without a log keeps the result; then a start with one writes it. Each start
    // posts one task, and the result is never shown again.
    for (const bool bLog : {false, true}) {
        bHasLog = bLog;
        log.entries = {{"Report-20260305093000", 17}};
        CResultMonitor monitor(parts);
        monitor.Start();
        EXPECT_EQ(poster.RunAll(), 1u);
        EXPECT_EQ(monitor.UnloggedCount(), bLog ? 0u : 1u);
    }
    EXPECT_EQ(log.changes, (std::vector<std::pair<int32_t, int32_t>>{{17, 3}}));
    // Two pop-ups in all: 0x1130 from the first run and 0x1122 delivered before the second ended,
    // each shown once.
    EXPECT_EQ(popup.shown.size(), 2u);
    EXPECT_EQ(sound.waves, (std::vector<uint32_t>{141, 143}));
    EXPECT_EQ(keptCount(), 0u);

    // Kept 31 and 29 days ago: the older is given up at the next start.
    log.entries.clear();
    // Kept files are named by a 20-digit microsecond time and a sequence number. At 31 days old
    // one is past the 30-day limit; at 29 it is not.
    for (const int days : {31, 29}) {
        const auto when = std::chrono::system_clock::now() - std::chrono::hours(24 * days);
        char name[64];
        std::snprintf(name, sizeof name, "%020lld-00000001.shown",
                      static_cast<long long>(
                          std::chrono::duration_cast<std::chrono::microseconds>(when.time_since_epoch()).count()));
        const Record record = makeRecord(2, 0x1130, "Day " + std::to_string(days));
        qelta::test::writeTextFile(kept + "/" + name, std::string(record.begin(), record.end()));
    }
    CResultMonitor monitor(parts);
    monitor.Start();
    testing::internal::CaptureStderr();
    // The given-up result is reported on stderr with its job name.
    EXPECT_EQ(poster.RunAll(), 1u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "resultmonitor: the result for the job \"Day 31\" is given up: its sending log entry was not found in 30 "
              "days\n");
    // The 29-day result stays kept, with no new pop-up for either one.
    EXPECT_EQ(monitor.UnloggedCount(), 1u);
    EXPECT_EQ(keptCount(), 1u);
    EXPECT_EQ(popup.shown.size(), 2u);
}

// A log that cannot be written is told once; the results are shown and kept, and written once it can.
TEST_F(MonitorTest, ALogThatCannotBeWrittenIsToldOnceAndTheResultsAreStillShownAndKept)
{
    std::vector<std::string> told;
    CResultMonitorParts parts = Parts();
    parts.fnLogUnwritable = [&](const std::string& strWhy) { told.push_back(strWhy); };
    // Every status change fails from the start.
    log.bWritable = false;
    CResultMonitor monitor(parts);
    monitor.Start();
    // Finished, cancelled and failed results, written as statuses 2, 3 and 4 once the log accepts
    // them.
    listener.Deliver(monitor.GetPort(), {makeRecord(2, 0x1130), makeRecord(2, 0x1122), makeRecord(2, 0x1121)});
    EXPECT_EQ(poster.RunAll(), 3u);
    // The failure is told once, although all three writes failed.
    EXPECT_EQ(told, std::vector<std::string>{"No space left on device"});
    EXPECT_EQ(popup.shown.size(), 3u);
    EXPECT_TRUE(monitor.IsListening());
    EXPECT_EQ(monitor.UnloggedCount(), 3u);
    log.bWritable = true;
    monitor.OnLogChanged();
    // Once the log accepts changes, the kept results are written in the order they came.
    EXPECT_EQ(log.changes, (std::vector<std::pair<int32_t, int32_t>>{{17, 2}, {17, 3}, {17, 4}}));
    EXPECT_EQ(monitor.UnloggedCount(), 0u);
    EXPECT_EQ(told.size(), 1u);
}

TEST_F(MonitorTest, ARecordPostedAfterTheMonitorIsGoneIsFreedUnhandled)
{
    {
        // The monitor is gone before the UI thread runs its two posted tasks; they run but show
        // nothing and play nothing.
        CResultMonitor monitor(Parts());
        monitor.Start();
        listener.Deliver(monitor.GetPort(), {makeRecord(2, 0x1100), makeRecord(1, 0x1130)});
    }
    EXPECT_EQ(poster.RunAll(), 2u);
    EXPECT_TRUE(popup.shown.empty());
    EXPECT_TRUE(sound.waves.empty());
}

TEST_F(MonitorTest, AFinishedNoticeSetsItsEntryInTheRealSendingLog)
{
    using namespace platform::com;
    initializeThread();
    // Loads and registers the sending log component, then makes two entries with the same date, so
    // only the job name tells them apart.
    const auto library = platform::Library::load("sendlog.dll");
    ASSERT_TRUE(library) << platform::Library::lastError();
    ASSERT_EQ(library->function<DllRegisterServerFn>("DllRegisterServer")(), S_OK);
    Ptr<IQeltaLogTool> tool;
    ASSERT_EQ(createInstance(kQeltaLogToolProgId, CLSCTX_INPROC_SERVER, tool), S_OK);
    platform::LocalTime when;
    when.year = 2026, when.month = 3, when.day = 5, when.dayOfWeek = 4, when.hour = 9, when.minute = 30;
    int32_t lOther = 0, lJob = 0;
    ASSERT_EQ(tool->CreateLogData(Bstr("/no/a.tif").get(), Bstr("Other").get(), platform::dateFromLocalTime(when), &lOther), S_OK);
    ASSERT_EQ(tool->CreateLogData(Bstr("/no/b.tif").get(), Bstr("Quarterly report").get(), platform::dateFromLocalTime(when), &lJob), S_OK);

    {
        CResultMonitorParts parts = Parts();
        // The monitor uses CreateSendingLog here in place of the fake log.
        parts.fnCreateLog = CreateSendingLog;
        CResultMonitor monitor(std::move(parts));
        monitor.Start();
        ASSERT_TRUE(monitor.HasLog());
        // The time text is formatted from the same local time the entry was made with, so the
        // cookie finds that entry.
        listener.Deliver(monitor.GetPort(), {makeRecord(2, 0x1130, "Quarterly report", FormatSpoolTimeText(when))});
        EXPECT_EQ(poster.RunAll(), 1u);
    }
    const auto status = [&](int32_t lId) {
        BSTR image = nullptr, document = nullptr, date = nullptr;
        int32_t lStatus = -1;
        EXPECT_EQ(tool->GetLogData(lId, &image, &document, &date, &lStatus), S_OK);
        // The returned BSTRs are adopted so they are freed.
        Bstr::adopt(image), Bstr::adopt(document), Bstr::adopt(date);
        return lStatus;
    };
    EXPECT_EQ(status(lJob), 2);
    // The other entry, with the same date, does not get status 2.
    EXPECT_NE(status(lOther), 2);
    tool = nullptr;
    uninitializeThread();
}

// ---- start, stop and the published values ----

TEST_F(MonitorTest, StartClearsWhatACrashedRunLeftAndPublishesOnlyASuccessfulListener)
{
    // Values as a run that ended without stopping leaves them.
    const CRegistryHelper rtn(HKEY_CURRENT_USER, "SOFTWARE\\Kovra\\");
    rtn.WriteString("RTN", "FAXServerPort", "5555");
    rtn.WriteString("RTN", "FAXIPAddress", "192.0.2.9");
    rtn.WriteDword("RTN", "FAXRunning", 1);
    // The listener's start fails.
    listener.nResult = -1;
    {
        CResultMonitor monitor(Parts());
        monitor.Start();
        EXPECT_FALSE(monitor.IsListening());
        EXPECT_EQ(rtnString("FAXServerPort"), "");
        EXPECT_EQ(rtnString("FAXIPAddress"), "");
        EXPECT_EQ(rtnRunning(), 0u);
        EXPECT_TRUE(monitor.HasLog()) << "the log object is made whether or not the listener started";
        EXPECT_EQ(monitor.StatusText(), "[ip = ]  [port = 0]");
    }
    EXPECT_EQ(listener.nStops, 0) << "a listener that never started is not stopped";

    listener.nResult = 0;
    CResultMonitor monitor(Parts());
    monitor.Start();
    EXPECT_EQ(listener.strStartAddress, "127.0.0.1");
    EXPECT_EQ(listener.nStartPort, 0);
    EXPECT_EQ(rtnString("FAXServerPort"), "40123");
    EXPECT_EQ(rtnString("FAXIPAddress"), "127.0.0.1");
    EXPECT_EQ(rtnRunning(), 1u);

    monitor.StopListener();
    EXPECT_EQ(listener.nStops, 1);
    EXPECT_EQ(rtnString("FAXServerPort"), "");
    EXPECT_EQ(rtnString("FAXIPAddress"), "");
    EXPECT_EQ(rtnRunning(), 0u);
    EXPECT_EQ(monitor.GetPort(), 0);
    monitor.StopListener();
    // A second StopListener does not stop the listener again.
    EXPECT_EQ(listener.nStops, 1);
}

// The values cleared at the start fit, but a disk that fills up then (a file size limit that the
// published port and address no longer fit in) takes no port: nothing listens on one not published.
TEST_F(MonitorTest, AListenerWhosePortCannotBePublishedIsStoppedAndSaysWhy)
{
    // The values are cleared first, so the start's own clearing writes nothing new.
    ASSERT_TRUE(ClearListenerValues());
    struct stat hive {};
    ASSERT_EQ(::stat(platform::hiveFilePath(platform::Hive::CurrentUser).c_str(), &hive), 0);
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit full = saved;
    // The limit sits 4 bytes above the hive's size, so the hive write that publishes the port and
    // address fails. SIGXFSZ is ignored so that write fails instead of ending the process.
    full.rlim_cur = static_cast<rlim_t>(hive.st_size) + 4;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &full), 0);
    CResultMonitor monitor(Parts());
    const bool bStarted = monitor.Start();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(bStarted);
    EXPECT_FALSE(monitor.IsListening());
    EXPECT_EQ(monitor.GetPort(), 0);
    EXPECT_EQ(listener.nStops, 1) << "the listener started and was stopped";
    // The state error names the hive file that could not be written.
    EXPECT_NE(monitor.StateError().find("HKCU.reg"), std::string::npos) << monitor.StateError();
    EXPECT_EQ(rtnString("FAXServerPort"), "");
    EXPECT_EQ(rtnString("FAXIPAddress"), "");
    EXPECT_EQ(rtnRunning(), 0u);
}

TEST_F(MonitorTest, TheStatusPopupShowsAddressAndPortWithItsSoundAndRereadsTheViewSettings)
{
    CResultMonitor monitor(Parts());
    monitor.Start();
    // The view settings are read again at each ShowStatus; position 7 is outside 0 to 3.
    writeSetting("RtnViewPosition", 7);
    writeSetting("RtnDisplayTime", 1000);
    monitor.ShowStatus();
    writeSetting("RtnSound", 0);
    writeSetting("RtnViewPosition", 0);
    monitor.ShowStatus();
    ASSERT_EQ(popup.shown.size(), 2u);
    EXPECT_EQ(popup.shown[0].strText, "[ip = 127.0.0.1]  [port = 40123]");
    EXPECT_EQ(popup.shown[0].nIcon, 134u);
    EXPECT_EQ(popup.shown[0].nPosition, 3) << "a corner outside 0-3 is placed bottom right";
    EXPECT_EQ(popup.shown[0].dwTime, 1000u);
    EXPECT_EQ(popup.shown[1].nPosition, 0);
    // Only the first status played its sound, 143; sound was off before the second.
    EXPECT_EQ(sound.waves, std::vector<uint32_t>{143});
    // While the settings sheet is open, the property and exit commands are disabled and the status
    // command is not.
    monitor.SetSettingsOpen(true);
    EXPECT_FALSE(monitor.IsCommandEnabled(ID_PROPERTY));
    EXPECT_FALSE(monitor.IsCommandEnabled(ID_APP_EXIT_MONITOR));
    EXPECT_TRUE(monitor.IsCommandEnabled(ID_SHOW_STATUS));
}

TEST_F(MonitorTest, AHandWrittenDisplayTimeIsBroughtIntoWhatThePageCanSet)
{
    CResultMonitor monitor(Parts());
    monitor.Start();
    // Stored values below 1000 rise to 1000 and values above 10000 fall to 10000, including those
    // with the top bit set.
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 1000},         {999, 1000},         {2500, 2500},
                                                   {10001, 10000},    {0x7FFFFFFF, 10000}, {0x80000000u, 10000},
                                                   {0xFFFFFFFFu, 10000}};
    for (const auto& [stored, used] : cases) {
        SCOPED_TRACE(stored);
        writeSetting("RtnDisplayTime", stored);
        monitor.ShowStatus();
        ASSERT_FALSE(popup.shown.empty());
        EXPECT_EQ(popup.shown.back().dwTime, used);
    }
}

TEST_F(MonitorTest, WaitingNoticesAreBoundedKeptUntilHandledAndWrittenByAStop)
{
    // 40 more records than the waiting limit.
    const std::vector<Record> flood(kMaxWaitingNotices + 40, makeRecord(2, 0x1130));
    {
        CResultMonitor monitor(Parts());
        monitor.Start();
        // Only kMaxWaitingNotices records are taken; the callback refuses the rest.
        EXPECT_EQ(listener.DeliverCounting(monitor.GetPort(), flood), kMaxWaitingNotices) << "the rest are refused";
        EXPECT_EQ(monitor.WaitingCount(), kMaxWaitingNotices);
        // Gone (as a killed monitor) before the UI thread handled any.
    }
    // The posted tasks run after the monitor is gone and show nothing, yet the taken records stay
    // kept.
    EXPECT_EQ(poster.RunAll(), kMaxWaitingNotices);
    EXPECT_TRUE(popup.shown.empty());
    {
        CResultMonitor next(Parts());
        next.Start();
        // The next monitor takes the kept records back as waiting notices.
        EXPECT_EQ(next.WaitingCount(), kMaxWaitingNotices) << "the next start finds what was taken";
        EXPECT_EQ(poster.RunAll(), kMaxWaitingNotices);
        EXPECT_EQ(popup.shown.size(), kMaxWaitingNotices);
        EXPECT_EQ(log.changes.size(), kMaxWaitingNotices);
        EXPECT_EQ(listener.DeliverCounting(next.GetPort(), {makeRecord(2, 0x1122)}), 1u) << "room again";

        // A stop writes what waits into the log, with neither pop-up nor sound.
        next.Stop();
        EXPECT_EQ(next.WaitingCount(), 0u);
        EXPECT_EQ(log.changes.back(), (std::pair<int32_t, int32_t>{17, 3}));
        EXPECT_EQ(popup.shown.size(), kMaxWaitingNotices);
        EXPECT_EQ(sound.waves.size(), kMaxWaitingNotices);
    }
    // Runs whatever the stopped monitor left posted.
    poster.RunAll();
    CResultMonitor last(Parts());
    last.Start();
    EXPECT_EQ(last.WaitingCount(), 0u) << "nothing handled is kept";

    // Where nothing can be kept, nothing is taken.
    CResultMonitorParts nowhere = Parts();
    // A file where the pending folder should be leaves nowhere to keep a record.
    nowhere.strPendingFolder = root.path() + "/not-a-folder";
    qelta::test::writeTextFile(nowhere.strPendingFolder, "a file");
    // The fake holds a single callback; stopping the earlier listener first leaves it to the next
    // start.
    last.StopListener();
    CResultMonitor unkept(std::move(nowhere));
    unkept.Start();
    // With nothing able to be kept, the record is refused and none is taken.
    EXPECT_EQ(listener.DeliverCounting(unkept.GetPort(), {makeRecord(2, 0x1130)}), 0u);
}

} // namespace
