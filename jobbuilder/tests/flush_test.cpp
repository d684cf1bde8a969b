// Sending a job with FlushJob: what it records in the sending log and in which order, what a
// failure leaves behind and how a later try goes, conversion before sending, and the stream that
// reaches the redirect file and the printer.
#include "common/work_files.h"
#include "common/registry_helper.h"
#include "crypto/IQeltaEncTool.h"
#include "jobbuilder/job_tool.h"
#include "jobbuilder/spool_time.h"
#include "platform/bstr.h"
#include "platform/com.h"
#include "platform/files.h"
#include "platform/known_folders.h"
#include "platform/library.h"
#include "platform/registry.h"
#include "platform/ole_date.h"
#include "platform/spooler.h"
#include "platform/tests/support/recording_spooler.h"
#include "platform/tests/support/test_support.h"
#include "sendlog/IQeltaLogTool.h"
#include "jobbuilder/tests/support/job_test_support.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <ctime>
#include <string>
#include <vector>

namespace {

using platform::RecordingSpooler;
using platform::com::Bstr;
using platform::com::Ptr;
using jobtest::readTiff;
using jobtest::registerServer;
using jobtest::writeFaxTiff;

constexpr const char* kPrinter = "Office MFP";
// Passed as the context argument to every createInstance call in these tests.
constexpr uint32_t kInproc = 23;

// The parts of a job stream.
struct Stream {
    std::string header, block, image, trailer;
    // Takes the text after the first occurrence of prefix, up to the next CR LF. A value starting
    // with a quote loses its first and last characters. A missing prefix gives "<missing>", which
    // no expected value matches.
    std::string value(const std::string& prefix) const
    {
        const size_t at = header.find(prefix);
        if (at == std::string::npos)
            return "<missing>";
        std::string v = header.substr(at + prefix.size(), header.find("\r\n", at) - at - prefix.size());
        if (v.size() >= 2 && v.front() == '"')
            v = v.substr(1, v.size() - 2);
        return v;
    }
};

// Cuts the bytes by the header's own counts. The header ends with the ENTER LANGUAGE line, the
// block is TOTALDATASIZE minus FAXIMAGESIZE bytes, the image follows, and whatever remains is the
// trailer. Sizes 30011 and 30000 give an 11-byte block. Bytes without the ENTER line give four
// empty parts.
Stream splitStream(const std::string& bytes)
{
    Stream s;
    const std::string enter = "@PJL ENTER LANGUAGE=QELTA\r\n";
    const size_t end = bytes.find(enter);
    if (end == std::string::npos)
        return s;
    s.header = bytes.substr(0, end + enter.size());
    const size_t imageSize = std::stoul(s.value("@PJL SET FAXIMAGESIZE="));
    const size_t blockSize = std::stoul(s.value("@PJL SET TOTALDATASIZE=")) - imageSize;
    s.block = bytes.substr(s.header.size(), blockSize);
    s.image = bytes.substr(s.header.size() + blockSize, imageSize);
    s.trailer = bytes.substr(s.header.size() + blockSize + imageSize);
    return s;
}

// A sending log that writes down every call and fails the one a test names.
struct FakeLogState {
    std::vector<std::string> calls;
    int failAt = 0; // 1 = the first call fails; 0 = none
    // The date passed to the last CreateLogData, compared later with the stored spool time.
    DATE date = 0;
};
FakeLogState g_log;

// Stands in for the sending log. Each call the tests check goes through Record, which appends it
// to g_log.calls; the methods the tests never check answer S_FALSE.
class FakeLogTool : public platform::com::Object<IQeltaLogTool> {
public:
    HRESULT LaunchLogBrowser(int32_t) override { return S_OK; }
    HRESULT CreateLogData(BSTR image, BSTR document, DATE date, int32_t* id) override
    {
        g_log.date = date;
        *id = 42;
        return Record("CreateLogData " + A(image) + "|" + A(document));
    }
    HRESULT AddLogProperty(int32_t id, BSTR name, BSTR value) override
    {
        return Record("AddLogProperty " + std::to_string(id) + " " + A(name) + "=" + A(value));
    }
    HRESULT AddLogPropertyWithData(int32_t id, BSTR name, BSTR value, BSTR path) override
    {
        return Record("AddLogPropertyWithData " + std::to_string(id) + " " + A(name) + "=" + A(value) + "|" + A(path));
    }
    HRESULT AddLogDestination(int32_t id, BSTR name, BSTR value) override
    {
        return Record("AddLogDestination " + std::to_string(id) + " " + A(name) + "=" + A(value));
    }
    HRESULT FlushLogDestination(int32_t id) override { return Record("FlushLogDestination " + std::to_string(id)); }
    HRESULT FlushLogData(int32_t id) override { return Record("FlushLogData " + std::to_string(id)); }
    HRESULT GetLogData(int32_t, BSTR*, BSTR*, BSTR*, int32_t*) override { return S_FALSE; }
    HRESULT GetLogID(int, int32_t*) override { return S_FALSE; }
    HRESULT GetLogProperty(int32_t, BSTR, BSTR*) override { return S_FALSE; }
    HRESULT GetDestination(int32_t, int, BSTR, BSTR*) override { return S_FALSE; }
    HRESULT LaunchPreview(int32_t, BSTR, BSTR, int32_t) override { return S_FALSE; }
    HRESULT GetLogCount(int32_t*) override { return S_FALSE; }
    HRESULT FindLogID(BSTR, int32_t*) override { return S_FALSE; }
    HRESULT ChangeLogStatus(int32_t, int32_t) override { return S_FALSE; }
    HRESULT RegisterRegacyCallback(int32_t, int32_t, int32_t) override { return S_FALSE; }
    HRESULT UnRegisterRegacyCallback(int32_t) override { return S_FALSE; }
    HRESULT RemoveLogData(int32_t id) override
    {
        // Recorded but not counted against failAt, since it bypasses Record, so the removal after
        // a failure always succeeds here.
        g_log.calls.push_back("RemoveLogData " + std::to_string(id));
        return S_OK;
    }

private:
    static std::string A(BSTR b) { return platform::com::ansiFromBstr(b); }
    HRESULT Record(std::string call)
    {
        g_log.calls.push_back(std::move(call));
        // A call fails when its 1-based position in calls equals failAt; with failAt 0 no position
        // matches.
        return static_cast<int>(g_log.calls.size()) == g_log.failAt ? S_FALSE : S_OK;
    }
};

class FlushTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        spooler_ = RecordingSpooler::install(kPrinter);
        platform::com::initializeThread();
        for (const char* server :
             {"qeltamd5lib.dll", "resultreceiver.dll", "cryptotool.dll", "sendlog.dll", "jobbuilder.dll"}) {
            // SetUp stops at the first server that fails to register, so the rest of the setup is
            // skipped.
            registerServer(server);
            if (HasFatalFailure())
                return;
        }
        if (fakeLog_) {
            // g_log is global, so each test starts it afresh.
            g_log = {};
            factory_ = Ptr<IClassFactory>(new platform::com::ClassFactory<FakeLogTool>());
            platform::com::registerClassObject(CLSID_QeltaLogTool, factory_.get());
        }
        image_ = root_.path() + "/scan.tif";
        // A three-page fax image serves as the job's page file in every test.
        writeFaxTiff(image_, 3);
        ASSERT_EQ(platform::com::createInstance(CLSID_QeltaJobTool, kInproc, tool_), S_OK);
    }

    void TearDown() override
    {
        // The tool is released before the fake log's class object is removed and the COM thread is
        // uninitialized.
        tool_.reset();
        if (fakeLog_)
            platform::com::registerClassObject(CLSID_QeltaLogTool, nullptr);
        platform::setSpooler(nullptr);
        platform::com::uninitializeThread();
    }

    // Reads the job record straight from the in-process object; it works only while tool_ holds
    // the CQeltaJobTool that createInstance made.
    const CQeltaJob& job() const { return static_cast<const CQeltaJobTool*>(tool_.get())->Job(); }

    HRESULT registerData(const std::string& document = "Report", const std::string& password = "")
    {
        Bstr i(image_), p(kPrinter), u("alice"), pw(password), d(document);
        return tool_->RegisterJobData(i.get(), p.get(), u.get(), pw.get(), 3, 1, d.get());
    }
    HRESULT registerTarget(int32_t type, const std::string& number, const std::string& name,
                           const std::string& sub = "", const std::string& pass = "", int32_t params = 0)
    {
        Bstr n(name), f(number), s(sub), c(pass);
        // In the first test, params 1 shows in the log as receptionConfirm=on for type 1 and as
        // useFcode=on for type 0.
        return tool_->RegisterJobTarget(type, n.get(), f.get(), s.get(), c.get(), params, nullptr);
    }
    void setMachineValue(const char* name, const std::string& value)
    {
        // WriteString must report 1 for the value to count as written.
        ASSERT_EQ(CRegistryHelper(HKEY_LOCAL_MACHINE, kProductKeyPrefix).WriteString(kProductSubkey, name, value), 1);
    }
    // The next job gets exactly this spool time plus one second, whenever it is sent.
    void pinSpoolTime()
    {
        // The time is computed on the first call only, and later calls store the same value again.
        // Every job pinned in one test therefore gets the same SPOOLTIME line, which lets a
        // redirected stream and a printed one compare equal.
        if (pinned_.empty()) {
            const std::time_t later = std::time(nullptr) + 1800;
            char buf[32];
            std::strftime(buf, sizeof buf, "%Y/%m/%d,%H:%M:%S", std::localtime(&later));
            pinned_ = buf;
        }
        setMachineValue("LastSpoolTime", pinned_);
    }
    // What is left in the temporary folder (stream files and converted images must not be).
    std::vector<std::string> tempFiles() const
    {
        return platform::listFiles(*WorkFolder(), "*");
    }
    std::string printed(size_t index = 0) const
    {
        // Joins the pages of one spooler document back into the bytes sent; at() throws if there
        // are fewer documents than index + 1.
        std::string all;
        const auto documents = spooler_->documents();
        for (const auto& page : documents.at(index).pages)
            all += page;
        return all;
    }
    Ptr<IQeltaLogTool> realLog()
    {
        Ptr<IQeltaLogTool> log;
        EXPECT_EQ(platform::com::createInstance(CLSID_QeltaLogTool, kInproc, log), S_OK);
        return log;
    }
    int32_t logCount()
    {
        // -1 stays when GetLogCount fails.
        int32_t count = -1;
        realLog()->GetLogCount(&count);
        return count;
    }
    std::string encrypt(const std::string& plain)
    {
        Ptr<IQeltaEncTool> enc;
        EXPECT_EQ(platform::com::createInstance("cryptotool.QeltaEncTool", kInproc, enc), S_OK);
        Bstr in(plain), out;
        // The expected logged passwords are this tool's encryption of the plain text.
        EXPECT_EQ(enc->EncryptString(2, in.get(), out.out()), S_OK);
        return out.ansi();
    }

    bool fakeLog_ = false;
    qelta::test::ScopedStateRoot root_;
    std::shared_ptr<RecordingSpooler> spooler_;
    Ptr<IClassFactory> factory_;
    std::string image_, pinned_;
    Ptr<IQeltaJobTool> tool_;
};

class FlushWithFakeLogTest : public FlushTest {
protected:
    // The constructor runs before SetUp, so SetUp sees fakeLog_ set and registers the fake before
    // the job tool is created.
    FlushWithFakeLogTest() { fakeLog_ = true; }
};

} // namespace

TEST_F(FlushWithFakeLogTest, RecordsEveryPropertyAndDestinationInOrder)
{
    // A 100-character document name is cut to 80 in the log and in JOBNAME, while the spooler
    // document keeps all 100 characters.
    const std::string document(100, 'd');
    ASSERT_EQ(registerData(document, "secret"), S_OK);
    const std::string logImage = root_.path() + "/log.tif";
    writeFaxTiff(logImage, 1);
    ASSERT_EQ(tool_->RegisterLogData(Bstr(logImage).get()), S_OK);
    // Folder type 1, with folder name Box, folder password 1234 and file password 5678.
    ASSERT_EQ(tool_->RegisterDocumentFiling2(1, Bstr("Box").get(), Bstr("1234").get(), Bstr("5678").get()), S_OK);
    ASSERT_EQ(tool_->RegisterAccountNumber(Bstr("00123").get(), nullptr), S_OK);
    ASSERT_EQ(registerTarget(1, "a@example.com", "Alice", "", "", 1), S_OK);
    ASSERT_EQ(registerTarget(0, "0123", "Bob", "77", "99", 1), S_OK);
    ASSERT_EQ(tool_->FlushJob(), S_OK);

    const std::string doc80(80, 'd');
    // The order is the entry, its log image and the job's properties. Each destination follows
    // with six values and a flush, and the entry's flush comes last.
    const std::vector<std::string> expected = {
        "CreateLogData " + image_ + "|" + doc80,
        "AddLogPropertyWithData 42 logImagePath=log_image.tif|" + logImage,
        "AddLogProperty 42 pageNumber=3",
        "AddLogProperty 42 printerName=Office MFP",
        "AddLogProperty 42 userName=alice",
        "AddLogProperty 42 passWord=" + encrypt("secret"),
        "AddLogProperty 42 useAccountNumber=ON",
        "AddLogProperty 42 accountNumber=00123",
        "AddLogProperty 42 useDocumentFiling=ON",
        "AddLogProperty 42 documentFilingFolderType=1",
        "AddLogProperty 42 documentFilingFolderName=Box",
        "AddLogProperty 42 documentFilingFolderPassword=" + encrypt("1234"),
        "AddLogProperty 42 documentFilingFilePassword=" + encrypt("5678"),
        "AddLogDestination 42 name=Alice",
        "AddLogDestination 42 number=a@example.com",
        "AddLogDestination 42 isIFaxAddress=on",
        "AddLogDestination 42 useFcode=off",
        "AddLogDestination 42 subAddress=",
        "AddLogDestination 42 passCode=",
        "AddLogDestination 42 receptionConfirm=on",
        "FlushLogDestination 42",
        "AddLogDestination 42 name=Bob",
        "AddLogDestination 42 number=0123",
        "AddLogDestination 42 isIFaxAddress=off",
        "AddLogDestination 42 useFcode=on",
        "AddLogDestination 42 subAddress=77",
        "AddLogDestination 42 passCode=99",
        "AddLogDestination 42 receptionConfirm=off",
        "FlushLogDestination 42",
        "FlushLogData 42",
    };
    EXPECT_EQ(g_log.calls, expected);
    // Shows that the encrypted values differ from the plain text, so the comparison above would
    // catch a password logged in plain text.
    EXPECT_NE(encrypt("1234"), "1234");

    // The entry's date is the job's spool time, the one the stream was stamped with.
    platform::LocalTime logged;
    // The fake's date is turned back into local time and compared, through FormatLastSpoolTime,
    // with the LastSpoolTime held in the registry.
    ASSERT_TRUE(platform::localTimeFromDate(g_log.date, logged));
    const auto spooled = ParseLastSpoolTime(
        CRegistryHelper(HKEY_LOCAL_MACHINE, kProductKeyPrefix).ReadString(kProductSubkey, "LastSpoolTime", ""));
    ASSERT_TRUE(spooled);
    EXPECT_EQ(FormatLastSpoolTime(logged, true), FormatLastSpoolTime(*spooled, true));
    ASSERT_EQ(spooler_->documents().size(), 1u);
    EXPECT_EQ(spooler_->documents()[0].name, doc80 + std::string(20, 'd')) << "the spooler document keeps the whole name";
    EXPECT_EQ(splitStream(printed()).value("@PJL SET JOBNAME="), doc80);
}

TEST_F(FlushWithFakeLogTest, UnnamedJobWithoutOptionsLogsItsJobNameAndTheJobImage)
{
    // An empty document name makes the job name "FAX - " followed by the first destination's
    // number.
    ASSERT_EQ(registerData(""), S_OK);
    ASSERT_EQ(registerTarget(0, "0123", "Bob"), S_OK);
    ASSERT_EQ(registerTarget(0, "0456", "Carol"), S_OK);
    ASSERT_EQ(tool_->FlushJob(), S_OK);
    ASSERT_GE(g_log.calls.size(), 13u);
    EXPECT_EQ(g_log.calls[0], "CreateLogData " + image_ + "|FAX - 0123");
    // With no log image registered, the job image itself is the one copied for logImagePath.
    EXPECT_EQ(g_log.calls[1], "AddLogPropertyWithData 42 logImagePath=log_image.tif|" + image_);
    // Calls 5 to 12 are the option properties that follow pageNumber, printerName and userName;
    // with no options registered they are OFF, 0 or empty.
    const std::vector<std::string> options(g_log.calls.begin() + 5, g_log.calls.begin() + 13);
    const std::vector<std::string> expected = {
        "AddLogProperty 42 passWord=",
        "AddLogProperty 42 useAccountNumber=OFF",
        "AddLogProperty 42 accountNumber=",
        "AddLogProperty 42 useDocumentFiling=OFF",
        "AddLogProperty 42 documentFilingFolderType=0",
        "AddLogProperty 42 documentFilingFolderName=",
        "AddLogProperty 42 documentFilingFolderPassword=",
        "AddLogProperty 42 documentFilingFilePassword=",
    };
    EXPECT_EQ(options, expected);
    EXPECT_EQ(spooler_->documents().at(0).name, "FAX - 0123");
}

TEST_F(FlushWithFakeLogTest, AFailedLogCallStopsTheJobAndTakesTheEntryAway)
{
    ASSERT_EQ(registerData(), S_OK);
    ASSERT_EQ(registerTarget(0, "0123", "Bob"), S_OK);
    // With one destination the calls run as follows: 1 CreateLogData, 2 the log image, 3 to 6
    // pageNumber to passWord, 7 to 13 the options, 14 to 19 the destination's values, 20 its
    // flush, 21 FlushLogData. Position 1 fails before any entry exists; every later one is
    // followed by RemoveLogData 42.
    for (int failing : {1, 2, 7, 15, 21}) {
        g_log = {};
        g_log.failAt = failing;
        EXPECT_EQ(tool_->FlushJob(), S_FALSE) << failing;
        ASSERT_GE(g_log.calls.size(), static_cast<size_t>(failing));
        // Nothing after the failed call, only the removal of what was begun.
        const size_t extra = g_log.calls.size() - static_cast<size_t>(failing);
        if (failing == 1) {
            EXPECT_EQ(extra, 0u);
        } else {
            ASSERT_EQ(extra, 1u) << failing;
            EXPECT_EQ(g_log.calls.back(), "RemoveLogData 42");
        }
        EXPECT_TRUE(spooler_->documents().empty()) << failing;
        // The job stays registered, so the final FlushJob can still send it.
        EXPECT_EQ(job().m_bJobDataRegistered, 1);
    }
    g_log = {};
    EXPECT_EQ(tool_->FlushJob(), S_OK);
    EXPECT_EQ(g_log.calls.front().rfind("CreateLogData", 0), 0u);
    EXPECT_EQ(spooler_->documents().size(), 1u);
}

TEST_F(FlushTest, SentJobIsFoundByTheNameAndSpoolTimeItCarries)
{
    const std::string out = root_.path() + "/out.pjl";
    // With FileOutput set, the file takes the job in place of the printer.
    setMachineValue("FileOutput", out);
    // The file is removed before each round, so the job goes to out itself and not to a numbered
    // name.
    for (const char* document : {"Quarterly report", ""}) {
        ::unlink(out.c_str());
        ASSERT_EQ(registerData(document), S_OK);
        ASSERT_EQ(tool_->RegisterDocumentFiling2(1, Bstr("Box").get(), Bstr("1234").get(), Bstr("").get()), S_OK);
        ASSERT_EQ(registerTarget(0, "0123", "Bob"), S_OK);
        ASSERT_EQ(tool_->FlushJob(), S_OK);
        EXPECT_TRUE(spooler_->documents().empty()) << "the redirect file takes the job";

        // The cookie a job-result notice rebuilds from the stream's own fields.
        const Stream stream = splitStream(qelta::test::readTextFile(out));
        // The same two values joined by '-' find the log entry.
        const std::string cookie = stream.value("@PJL SET JOBNAME=") + "-" + stream.value("@PJL SET SPOOLTIME=");
        EXPECT_EQ(stream.value("@PJL SET JOBNAME="), *document ? document : "FAX - 0123");
        auto log = realLog();
        int32_t id = 0;
        ASSERT_EQ(log->FindLogID(Bstr(cookie).get(), &id), S_OK) << cookie;
        Bstr password;
        ASSERT_EQ(log->GetLogProperty(id, Bstr("documentFilingFolderPassword").get(), password.out()), S_OK);
        EXPECT_EQ(password.ansi(), encrypt("1234"));
    }
    // Two sent jobs, two entries.
    EXPECT_EQ(logCount(), 2);
}

TEST_F(FlushTest, FileOutputAndPrinterReceiveTheSameBytes)
{
    const std::string out = root_.path() + "/out.pjl";
    qelta::test::writeTextFile(out, "an earlier job");
    // Three rounds. An existing file, which sends the job to out.0. No redirect. And a folder that
    // does not exist, which falls back to the printer.
    for (const std::string& target : {out, std::string(), root_.path() + "/no such folder/out.pjl"}) {
        setMachineValue("FileOutput", target);
        pinSpoolTime();
        ASSERT_EQ(registerData(), S_OK);
        ASSERT_EQ(registerTarget(0, "0123", "Bob"), S_OK);
        ASSERT_EQ(tool_->FlushJob(), S_OK) << target;
        // A second FlushJob without a new registration is refused.
        EXPECT_EQ(tool_->FlushJob(), S_FALSE) << "the record was reset";
    }
    // The earlier file is never overwritten.
    EXPECT_EQ(qelta::test::readTextFile(out), "an earlier job");
    const std::string redirected = qelta::test::readTextFile(out + ".0");
    ASSERT_EQ(spooler_->documents().size(), 2u) << "a folder that does not exist sends to the printer";
    // Both printed jobs match the redirected one byte for byte, spool time included, because each
    // round pinned the same time.
    EXPECT_EQ(printed(0), redirected);
    EXPECT_EQ(printed(1), redirected);
    EXPECT_EQ(spooler_->documents()[0].pages.size(), 3u);
    const Stream stream = splitStream(redirected);
    EXPECT_EQ(stream.image, qelta::test::readTextFile(image_));
    // The stream ends with the same escape sequence that opens the header, around the EOJ line.
    EXPECT_EQ(stream.trailer, "\x1B%-12345X@PJL EOJ\r\n\x1B%-12345X");
    EXPECT_TRUE(tempFiles().empty());
}

TEST_F(FlushTest, ARedirectedJobNeedsNoPrintQueue)
{
    const std::string out = root_.path() + "/out.pjl";
    // The redirect file takes the job; a path that cannot be made falls back to the printer, which
    // the print system does not know: the send fails and nothing is printed.
    const struct {
        std::string target;
        HRESULT flushed;
    } rows[] = {{out, S_OK}, {root_.path() + "/no such folder/out.pjl", S_FALSE}};
    for (const auto& row : rows) {
        setMachineValue("FileOutput", row.target);
        Bstr i(image_), p("No Queue"), u("alice"), empty(""), d("Report");
        // The queue "No Queue" is unknown to the spooler, yet registration succeeds while
        // FileOutput names a file.
        ASSERT_EQ(tool_->RegisterJobData(i.get(), p.get(), u.get(), empty.get(), 0, 0, d.get()), S_OK) << row.target;
        ASSERT_EQ(registerTarget(0, "0123", "Bob"), S_OK);
        EXPECT_EQ(tool_->FlushJob(), row.flushed) << row.target;
    }
    EXPECT_EQ(splitStream(qelta::test::readTextFile(out)).image, qelta::test::readTextFile(image_));
    EXPECT_TRUE(spooler_->documents().empty());
    setMachineValue("FileOutput", "");
    Bstr i(image_), p("No Queue"), u("alice"), empty(""), d("Report");
    // With FileOutput empty, the unknown queue is refused at registration.
    EXPECT_EQ(tool_->RegisterJobData(i.get(), p.get(), u.get(), empty.get(), 0, 0, d.get()), S_FALSE)
        << "a printed job needs its queue";
}

TEST_F(FlushTest, RetryAfterAFailedDeliveryIsLoggedOnce)
{
    ASSERT_EQ(registerData(), S_OK);
    ASSERT_EQ(registerTarget(0, "0123", "Bob"), S_OK);
    ASSERT_EQ(tool_->RequestImageConverBeforeSending(3, 1, 200, 200), S_OK);
    // The spooler's second Write fails, after the document was started.
    spooler_->failAt(RecordingSpooler::Step::Write, 2);
    EXPECT_EQ(tool_->FlushJob(), S_FALSE);
    ASSERT_EQ(spooler_->documents().size(), 1u);
    EXPECT_TRUE(spooler_->documents()[0].cancelled) << "a broken stream never reaches the device";
    EXPECT_FALSE(spooler_->documents()[0].ended);
    // The record keeps the registered image, not the converted one, so the retry converts again.
    EXPECT_EQ(job().m_strImagePath, image_) << "the record still names the registered image";
    EXPECT_TRUE(tempFiles().empty()) << "neither the stream nor the converted image stays";
    EXPECT_EQ(logCount(), 0) << "a fax that never left is not in the log";

    // The retry sends and logs once, since the failed try left no entry.
    EXPECT_EQ(tool_->FlushJob(), S_OK);
    EXPECT_EQ(logCount(), 1) << "one send, one entry";
    ASSERT_EQ(spooler_->documents().size(), 2u);
    EXPECT_TRUE(spooler_->documents()[1].ended);
    // The entry is the one of the job that went out: found by the name and spool time it carried.
    const Stream sent = splitStream(printed(1));
    int32_t id = 0;
    EXPECT_EQ(realLog()->FindLogID(
                  Bstr(sent.value("@PJL SET JOBNAME=") + "-" + sent.value("@PJL SET SPOOLTIME=")).get(), &id),
              S_OK);
    EXPECT_TRUE(tempFiles().empty());
    EXPECT_TRUE(platform::pathExists(image_));
}

TEST_F(FlushTest, ConversionBeforeSendingSendsFaxPagesAndLogsTheOriginal)
{
    const std::string out = root_.path() + "/out.pjl";
    setMachineValue("FileOutput", out);
    ASSERT_EQ(registerData(), S_OK);
    ASSERT_EQ(registerTarget(0, "0123", "Bob"), S_OK);
    // Compression 1 comes out as CCITT Group 3 without 2-D encoding; ConvertJobImage below shows
    // compression 0 giving Group 4.
    ASSERT_EQ(tool_->RequestImageConverBeforeSending(3, 1, 200, 200), S_OK);
    ASSERT_EQ(tool_->FlushJob(), S_OK);

    const std::string sent = root_.path() + "/sent.tif";
    // The image part of the redirected stream is written to a file so its pages can be read.
    qelta::test::writeTextFile(sent, splitStream(qelta::test::readTextFile(out)).image);
    const auto source = readTiff(image_);
    const auto converted = readTiff(sent);
    ASSERT_EQ(converted.size(), 3u);
    for (size_t i = 0; i < converted.size(); ++i) {
        EXPECT_TRUE(converted[i].bits == source[i].bits) << "page " << i;
        EXPECT_EQ(converted[i].compression, COMPRESSION_CCITTFAX3);
        EXPECT_EQ(converted[i].group3Options & GROUP3OPT_2DENCODING, 0u);
        EXPECT_EQ(converted[i].photometric, source[i].photometric);
        EXPECT_FLOAT_EQ(converted[i].yDpi, 200);
    }
    // The log keeps the image as it was registered.
    auto log = realLog();
    int32_t id = 0;
    ASSERT_EQ(log->GetLogID(0, &id), S_OK);
    Bstr logImage;
    ASSERT_EQ(log->GetLogProperty(id, Bstr("logImagePath").get(), logImage.out()), S_OK);
    // The log's copy of the image equals the registered image, not the pages that were sent.
    EXPECT_EQ(qelta::test::readTextFile(logImage.ansi()), qelta::test::readTextFile(image_));
    EXPECT_TRUE(tempFiles().empty());
}

TEST_F(FlushTest, FailedConversionSendsNothingAndLeavesNoFiles)
{
    ASSERT_EQ(registerData(), S_OK);
    ASSERT_EQ(registerTarget(0, "0123", "Bob"), S_OK);
    // A resolution of 0 is accepted when requested and fails only when FlushJob converts.
    ASSERT_EQ(tool_->RequestImageConverBeforeSending(3, 0, 0, 0), S_OK) << "resolutions are taken as they come";
    EXPECT_EQ(tool_->FlushJob(), S_FALSE);
    // The two calls come from RegisterJobData's printer check; FlushJob makes none.
    EXPECT_TRUE(spooler_->calls().size() == 2u) << "only the printer check of the registration";
    EXPECT_TRUE(tempFiles().empty());
    EXPECT_EQ(logCount(), 0) << "the entry made before the conversion went again";
}

TEST_F(FlushTest, ConvertJobImageConvertsAtOnce)
{
    const std::string out = root_.path() + "/converted.tif";
    Bstr src(image_), dst(out);
    ASSERT_EQ(tool_->ConvertJobImage(src.get(), dst.get(), 3, 0, 200, 200), S_OK);
    const auto pages = readTiff(out);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_TRUE(pages[2].bits == readTiff(image_).at(2).bits);
    EXPECT_EQ(pages[0].compression, COMPRESSION_CCITTFAX4);
    Bstr missing(root_.path() + "/missing.tif");
    // A missing source fails, and the destination written earlier stays as it was.
    EXPECT_EQ(tool_->ConvertJobImage(missing.get(), dst.get(), 3, 0, 200, 200), S_FALSE);
    EXPECT_EQ(readTiff(out).size(), 3u) << "a failed conversion leaves the earlier file";

    // A disk that takes no more (here a file size limit): the system's reason, kept in errno too for
    // the caller's choice of words, not the library's code.
    const std::string full = root_.path() + "/full.tif";
    Bstr fullDst(full);
    platform::com::takeErrorInfo();
    HRESULT refused = S_OK;
    int error = 0;
    {
        // A 2048-byte file size limit for this scope makes the write fail with EFBIG; errno is
        // read right after the call, before another call can change it.
        const qelta::test::ScopedFileSizeLimit small(2048);
        refused = tool_->ConvertJobImage(src.get(), fullDst.get(), 3, 0, 200, 200);
        error = errno;
    }
    EXPECT_EQ(refused, S_FALSE);
    EXPECT_EQ(error, EFBIG);
    const std::string reason = platform::com::takeErrorInfo();
    // The reason ends with the destination's path and the system's text for EFBIG.
    EXPECT_TRUE(reason.ends_with(" dpi: the converted pages cannot be written to " + full + ": File too large")) << reason;
    // The partly written destination is removed.
    EXPECT_FALSE(std::filesystem::exists(full));

    // The libraries stay loaded while any job object still uses them.
    Ptr<IQeltaJobTool> second;
    ASSERT_EQ(platform::com::createInstance(CLSID_QeltaJobTool, kInproc, second), S_OK);
    // Releasing the first tool while the second still exists must leave the libraries loaded for
    // the second's conversion.
    tool_.reset();
    ::unlink(out.c_str());
    EXPECT_EQ(second->ConvertJobImage(src.get(), dst.get(), 3, 1, 200, 200), S_OK);
    EXPECT_EQ(readTiff(out).size(), 3u);
    tool_ = std::move(second);
    // The tool moved back still accepts a registration.
    ASSERT_EQ(registerData(), S_OK);
}

TEST_F(FlushTest, AValueThatWouldBreakItsPjlLineStopsTheJob)
{
    // The notification-address server hands over what the registry holds, CR LF and all.
    const CRegistryHelper rtn(HKEY_CURRENT_USER, "SOFTWARE\\Kovra\\");
    // The notification address and port are taken from these values; the IPADDRESS line is
    // address:port.
    rtn.WriteString("RTN", "FAXIPAddress", "192.0.2.5");
    rtn.WriteDword("RTN", "FAXRunning", 1);
    // A port containing CR LF would start a new PJL line, and one containing a quote would end the
    // quoted value. HeaderWriter::Quoted refuses both and the job stops; only the plain port
    // passes.
    for (const char* port : {"6000\r\n@PJL SET FAXMEMORYBOXCOUNT=9", "60\"00", "6000"}) {
        rtn.WriteString("RTN", "FAXServerPort", port);
        // A fresh job tool for each port.
        tool_.reset();
        ASSERT_EQ(platform::com::createInstance(CLSID_QeltaJobTool, kInproc, tool_), S_OK);
        ASSERT_EQ(registerData(), S_OK);
        // A destination without F-code never carries its sub-address or pass code.
        ASSERT_EQ(registerTarget(0, "0123", "Bob", "1/2;3", "4;5/6", 0), S_OK);
        const bool clean = std::string(port) == "6000";
        EXPECT_EQ(tool_->FlushJob(), clean ? S_OK : S_FALSE) << port;
        EXPECT_EQ(spooler_->documents().size(), clean ? 1u : 0u) << port;
        EXPECT_TRUE(tempFiles().empty()) << port;
    }
    const Stream stream = splitStream(printed(0));
    EXPECT_EQ(stream.value("@PJL SET IPADDRESS="), "192.0.2.5:6000");
    // substr(6) skips the block's four fixed bytes and two count bytes, leaving only the number,
    // since type 0 with params 0 carries no F-code.
    EXPECT_EQ(stream.block.substr(6), "0123;");
}

// Every refused FlushJob says why through the thread's error information, with the system's text
// of the call that failed, and names the print queue only when the queue failed: no job, a sending
// log that is not registered or whose folder or index cannot be written, a page that cannot be
// converted, a stream that cannot be built.
TEST_F(FlushTest, EachRefusedFlushNamesItsCause)
{
    // A plain file where a folder is expected, so a log folder under it fails with Not a
    // directory.
    const std::string notAFolder = root_.path() + "/plain-file";
    qelta::test::writeTextFile(notAFolder, "");
    // The temporary folder, which the last two cases replace with a plain file.
    const std::string temp = *platform::knownFolder(platform::KnownFolder::Temp);
    const struct {
        const char* name;
        bool registered; // the job's data and one destination are registered first
        std::function<void()> breakIt;
        std::string reasonStart, reasonEnd;
    } cases[] = {
        {"nothing registered", false, [] {}, "the job tool holds no job: no page file was registered", ""},
        {"log folder", true, [&] {
             // The log folder is pointed below the plain file.
             ASSERT_EQ(CRegistryHelper(HKEY_CURRENT_USER, kProductKeyPrefix)
                           .WriteString(kProductSubkey, "LogDirectory", notAFolder + "/log"), 1);
         }, "the job cannot be recorded in the sending log: the sending log entry cannot be made in the log folder "
                + notAFolder + "/log: ", "Not a directory"},
        {"log image copy", true, [&] { ASSERT_EQ(tool_->RegisterLogData(Bstr(root_.path()).get()), S_OK); },
         "the job cannot be recorded in the sending log: the copy of " + root_.path()
             + " for the sending log entry's logImagePath cannot be made in the log folder ",
         ": Is a directory"},
        {"sending log not registered", true, [&] {
             // Removing the log's class registration and making a new tool shows the refusal when
             // the sending log cannot be created; the new tool then needs the job registered
             // again.
             ASSERT_EQ(platform::deleteKeyTree(platform::Hive::ClassesRoot,
                                               "CLSID\\" + platform::com::guidToString(CLSID_QeltaLogTool)),
                       platform::RegStatus::Ok);
             tool_.reset();
             ASSERT_EQ(platform::com::createInstance(CLSID_QeltaJobTool, kInproc, tool_), S_OK);
             ASSERT_EQ(registerData(), S_OK);
             ASSERT_EQ(registerTarget(0, "0123", "Bob"), S_OK);
         }, "the job cannot be recorded in the sending log: the component sendlog.QeltaLogTool", " is not registered"},
        {"conversion", true, [&] { ASSERT_EQ(tool_->RequestImageConverBeforeSending(3, 0, 0, 0), S_OK); },
         "page 1 of " + image_ + " (",
         "cannot be converted to MMR at 0 x 0 dpi: the conversion library answered 1 (resolution 0x0 out of range)"},
        {"log index", true, [&] {
             ASSERT_EQ(CRegistryHelper(HKEY_CURRENT_USER, kProductKeyPrefix)
                           .WriteString(kProductSubkey, "LogDirectory", root_.path() + "/log-with-a-folder-index"), 1);
             // A folder named root.xml inside the log folder makes the index unwritable, giving Is
             // a directory.
             ASSERT_TRUE(platform::createDirectories(root_.path() + "/log-with-a-folder-index/root.xml"));
         }, "the job cannot be recorded in the sending log: the sending log entry cannot be made in the log folder "
                + root_.path() + "/log-with-a-folder-index: ", "Is a directory"},
        {"conversion's temporary folder", true, [&] {
             ASSERT_EQ(tool_->RequestImageConverBeforeSending(3, 0, 200, 200), S_OK);
             // Replacing the temporary folder with a plain file stops the work folder from being
             // made.
             std::filesystem::remove_all(temp);
             qelta::test::writeTextFile(temp, "");
         }, "no work folder can be made in the temporary folder " + temp + ": Not a directory", "Not a directory"},
        {"stream", true, [&] {
             std::filesystem::remove_all(temp);
             qelta::test::writeTextFile(temp, "");
         }, "the job stream cannot be built: no work folder can be made in the temporary folder " + temp
                + ": Not a directory",
         "Not a directory"},
        {"queue", true, [&] { spooler_->failAt(RecordingSpooler::Step::Open, 1); },
         "the print queue \"Office MFP\" cannot be opened", ")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // CleanJob empties the record before each case.
        ASSERT_EQ(tool_->CleanJob(), S_OK);
        if (c.registered) {
            ASSERT_EQ(registerData(), S_OK);
            ASSERT_EQ(registerTarget(0, "0123", "Bob"), S_OK);
        }
        // A failed ASSERT inside breakIt stops the test here.
        ASSERT_NO_FATAL_FAILURE(c.breakIt());
        // Clears any earlier error information, so the reason read next is FlushJob's own.
        platform::com::takeErrorInfo();
        EXPECT_EQ(tool_->FlushJob(), S_FALSE);
        const std::string reason = platform::com::takeErrorInfo();
        EXPECT_TRUE(reason.starts_with(c.reasonStart)) << reason;
        EXPECT_TRUE(reason.ends_with(c.reasonEnd)) << reason;
        // Only the queue case's reason may mention the print queue.
        EXPECT_TRUE(c.reasonStart.starts_with("the print queue") || reason.find("print queue") == std::string::npos)
            << reason;
        EXPECT_TRUE(spooler_->documents().empty());
        // Each case breaks one thing only: what the one before broke is mended.
        CRegistryHelper(HKEY_CURRENT_USER, kProductKeyPrefix).WriteString(kProductSubkey, "LogDirectory", "");
        // The sending log is registered again after the case that removed it.
        registerServer("sendlog.dll");
        // The temporary folder is turned back into a folder.
        if (std::filesystem::is_regular_file(temp))
            std::filesystem::remove(temp);
        platform::createDirectories(temp);
        // Each case starts with a new job tool.
        tool_.reset();
        ASSERT_EQ(platform::com::createInstance(CLSID_QeltaJobTool, kInproc, tool_), S_OK);
    }
}
