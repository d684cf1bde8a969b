#include "sendlog/log_store.h"

#include "common/data_folders.h"
#include "common/registry_helper.h"
#include "common/spool_time.h"
#include "platform/endpoint.h"
#include "platform/files.h"
#include "platform/known_folders.h"
#include "platform/ole_date.h"
#include "platform/process.h"
#include "platform/tests/support/test_support.h"
#include "sendlog/event_list.h"
#include "xmldoc/dom.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace mfpif_Halvet_R1;
using qelta::test::helperProgram;
using qelta::test::readTextFile;
using qelta::test::ScopedStateRoot;
using qelta::test::writeTextFile;

namespace {

platform::LocalTime thursdayFifth(int hour = 9, int minute = 30, int second = 0)
{
    platform::LocalTime t;
    t.year = 2026, t.month = 3, t.day = 5, t.dayOfWeek = 4, t.hour = hour, t.minute = minute, t.second = second;
    return t;
}

// The text at an XPath of an XML file, or "<missing>".
std::string xmlAt(const std::string& file, const std::string& path)
{
    IDocumentPtr doc(createDocument());
    const std::string text = readTextFile(file);
    INodePtr root = doc->loadXML(DOMString(text.data(), text.size()), true);
    if (!root)
        return "<unparsable>";
    doc->appendChild(root);
    INodePtr n = doc->selectSingleNode(path.c_str());
    if (!n)
        return "<missing>";
    const DOMString t = n->getText();
    return std::string(t.data(), t.size());
}

std::string waitForFile(const std::string& path)
{
    for (int i = 0; i < 1000 && !platform::pathExists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return readTextFile(path);
}

class Store : public ::testing::Test {
protected:
    std::string file(int32_t id, const std::string& name) const
    {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(id));
        return dir + "/" + hex + (name.empty() ? "" : "/" + name);
    }
    std::string rootXml() const { return dir + "/root.xml"; }
    int32_t create(const std::string& document, const platform::LocalTime& when = thursdayFifth())
    {
        int32_t id = -1;
        EXPECT_EQ(log.CreateLogData2(root.path() + "/job.tif", document, when, id), 1) << document;
        return id;
    }

    ScopedStateRoot root;
    CQeltaLog log;
    std::string dir = CQeltaLog::LogDirectory();
};

// The entry folders of a log directory, and the hidden (temporary) files inside them.
std::pair<std::set<std::string>, std::vector<std::string>> entryFolders(const std::string& dir)
{
    std::set<std::string> folders;
    std::vector<std::string> hidden;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        if (!e.is_directory())
            continue;
        folders.insert(e.path().filename().string());
        for (const auto& f : std::filesystem::directory_iterator(e.path()))
            if (f.path().filename().string().front() == '.')
                hidden.push_back(f.path().string());
    }
    return {folders, hidden};
}

// The identifiers root.xml lists, as folder names.
std::set<std::string> indexedFolders(const std::string& rootXml)
{
    std::set<std::string> names;
    for (int i = 1;; ++i) {
        const std::string id = xmlAt(rootXml, "/system/logIndex/indexs/index[" + std::to_string(i) + "]/idString/data/value");
        if (id == "<missing>" || id == "<unparsable>")
            return names;
        names.insert(id);
    }
}

class FakeFolders : public platform::FolderProvider {
public:
    explicit FakeFolders(std::string appData) : appData_(std::move(appData)) {}
    std::optional<std::string> folder(platform::KnownFolder which) const override
    {
        return which == platform::KnownFolder::AppData ? std::optional<std::string>(appData_) : std::nullopt;
    }

private:
    std::string appData_;
};

} // namespace

TEST(LogDirectory, RegistryValueOrDefaultWrittenBack)
{
    ScopedStateRoot root;
    const CRegistryHelper user(HKEY_CURRENT_USER, kProductKeyPrefix);
    const CRegistryHelper machine(HKEY_LOCAL_MACHINE, kProductKeyPrefix);
    const std::string install = root.path() + "/install/";
    machine.WriteString(kProductSubkey, "TQL Directory", install);
    writeTextFile(install + "DATA.TAG", "[TagInfo]\nCompany=ACME\n");
    ASSERT_TRUE(platform::createDirectories(root.path() + "/appdata"));
    platform::setFolderProvider(std::make_shared<FakeFolders>(root.path() + "/appdata"));

    const std::string expected = root.path() + "/appdata/ACME/qelta/logs";
    EXPECT_EQ(CQeltaLog::LogDirectory(), expected);
    EXPECT_TRUE(platform::isDirectory(expected));
    EXPECT_EQ(user.ReadString(kProductSubkey, "LogDirectory", ""), expected);

    user.WriteString(kProductSubkey, "LogDirectory", root.path() + "/elsewhere/deep/logs");
    EXPECT_EQ(CQeltaLog::LogDirectory(), root.path() + "/elsewhere/deep/logs") << "looked up again at every use";
    EXPECT_TRUE(platform::isDirectory(root.path() + "/elsewhere/deep/logs"));
    platform::setFolderProvider(nullptr);
}

TEST_F(Store, FirstEntryAndItsFiles)
{
    writeTextFile(root.path() + "/job.tif", "II*\0image");
    ASSERT_FALSE(platform::pathExists(rootXml()));
    const int32_t id = create("Report");
    EXPECT_EQ(id, 1);
    ASSERT_TRUE(platform::isDirectory(file(1, "")));
    EXPECT_EQ(readTextFile(file(1, "job_image.tif")), readTextFile(root.path() + "/job.tif"));
    EXPECT_EQ(xmlAt(rootXml(), "/system/logIndex/newIndex/data/value"), "1");
    EXPECT_EQ(xmlAt(rootXml(), "/system/logIndex/logCount/data/value"), "1");
    EXPECT_EQ(xmlAt(rootXml(), "/system/logIndex/indexs/index[1]/idString/data/value"), "00000001");
    const std::string cookie = CQeltaLog::MakeCookie("Report", thursdayFifth());
    EXPECT_EQ(xmlAt(rootXml(), "/system/logIndex/indexs/index[1]/cookie/data/value"), cookie);

    CLogData data;
    ASSERT_EQ(log.GetLogData2(id, data), 1);
    EXPECT_EQ(data.imagePath, file(1, "job_image.tif"));
    EXPECT_EQ(data.documentName, "Report");
    EXPECT_EQ(data.sentDate, "2026/03/05,09:30:00");
    EXPECT_EQ(data.status, 0);
    EXPECT_EQ(data.logImagePath, "");
    EXPECT_EQ(xmlAt(file(1, "desktop.xml"), "/system/logdata/info/finishedDate/data/value"), "");

    // A missing image is not an error.
    int32_t other = 0;
    EXPECT_EQ(log.CreateLogData2("/no/such.tif", "Other", thursdayFifth(), other), 1);
    EXPECT_EQ(other, 2);
    EXPECT_EQ(log.GetLogCount2(), 2);
}

TEST(Cookie, ThursdayAndTheFifth)
{
    const std::string bias = std::to_string(platform::timeZoneStandardBiasMinutes());
    EXPECT_EQ(CQeltaLog::MakeCookie("doc", thursdayFifth(7, 5, 3)), "doc-Th,  5 Mar 2026 07:05:03 " + bias);
    platform::LocalTime friday = thursdayFifth(23, 59, 59);
    friday.day = 13, friday.dayOfWeek = 5, friday.month = 11;
    EXPECT_EQ(CQeltaLog::MakeCookie("a-b", friday), "a-b-Fr, 13 Nov 2026 23:59:59 " + bias);
    platform::LocalTime invalid = thursdayFifth();
    invalid.month = 13;
    EXPECT_EQ(CQeltaLog::MakeCookie("doc", invalid), "doc-");
}

// The job builder stamps a job with FormatSpoolTimeText of its spool time and hands the store that
// time as a DATE; the store's cookie must be the same text for every second of a day.
TEST(Cookie, MatchesTheJobBuilderTextThroughADate)
{
    int mismatches = 0;
    std::string first;
    for (int s = 0; s < 86400; ++s) {
        const platform::LocalTime t = thursdayFifth(s / 3600, s / 60 % 60, s % 60);
        const std::string job = "Quarterly report-" + FormatSpoolTimeText(t);
        platform::LocalTime back;
        if (!platform::localTimeFromDate(platform::dateFromLocalTime(t), back)
            || CQeltaLog::MakeCookie("Quarterly report", back) != job) {
            if (mismatches++ == 0)
                first = job + " vs " + CQeltaLog::MakeCookie("Quarterly report", back);
        }
    }
    EXPECT_EQ(mismatches, 0) << first;
}

TEST_F(Store, PropertiesAndDestinations)
{
    const int32_t id = create("Doc");
    const std::string data = file(id, "desktop.xml");

    ASSERT_EQ(log.AddLogProperty2(id, "printerName", "Fax 1"), 1);
    ASSERT_EQ(log.AddLogProperty2(id, "customField", "extra"), 1);
    std::string text = readTextFile(data);
    const auto custom = text.find("<customField>");
    ASSERT_NE(custom, std::string::npos);
    EXPECT_GT(custom, text.find("<documentFilingFilePassword>"));
    EXPECT_LT(custom, text.find("</property>"));
    std::string value;
    ASSERT_EQ(log.GetLogProperty2(id, "customField", value), 1);
    EXPECT_EQ(value, "extra");
    EXPECT_EQ(log.GetLogProperty2(id, "notThere", value), 0);

    EXPECT_EQ(log.GetDestination2(id, 0, "number", value), 0) << "no destination yet";
    ASSERT_EQ(log.AddLogDestination2(id, "number", "111"), 1);
    ASSERT_EQ(log.AddLogDestination2(id, "number", "222"), 1);
    ASSERT_EQ(log.AddLogDestination2(id, "name", "Alice"), 1);
    EXPECT_TRUE(platform::pathExists(file(id, "#desktop.xml")));
    EXPECT_EQ(xmlAt(data, "/system/logdata/destinations/memoryBoxCount/data/value"), "0");
    ASSERT_EQ(log.FlushLogDestination2(id), 1);
    EXPECT_FALSE(platform::pathExists(file(id, "#desktop.xml")));
    EXPECT_EQ(xmlAt(data, "/system/logdata/destinations/memoryBoxCount/data/value"), "1");
    text = readTextFile(data);
    EXPECT_GT(text.find("<destination>"), text.find("<memoryBoxCount>"));
    EXPECT_LT(text.find("<destination>"), text.find("</destinations>"));
    EXPECT_EQ(log.FlushLogDestination2(id), 0) << "nothing to flush";

    // The next destination starts again from the template.
    ASSERT_EQ(log.AddLogDestination2(id, "number", "333"), 1);
    ASSERT_EQ(log.AddLogDestination2(id, "isIFaxAddress", "0"), 1);
    ASSERT_EQ(log.FlushLogDestination2(id), 1);
    EXPECT_EQ(xmlAt(data, "/system/logdata/destinations/memoryBoxCount/data/value"), "2");
    ASSERT_EQ(log.GetDestination2(id, 0, "number", value), 1);
    EXPECT_EQ(value, "222");
    ASSERT_EQ(log.GetDestination2(id, 0, "name", value), 1);
    EXPECT_EQ(value, "Alice");
    ASSERT_EQ(log.GetDestination2(id, 1, "number", value), 1);
    EXPECT_EQ(value, "333");
    ASSERT_EQ(log.GetDestination2(id, 1, "name", value), 1);
    EXPECT_EQ(value, "") << "not carried over from the first destination";
    EXPECT_EQ(log.GetDestination2(id, 2, "number", value), 0) << "index == memoryBoxCount";
    EXPECT_EQ(log.GetDestination2(id, -1, "number", value), 0);

    // Property with data: a copy inside the entry, its full path stored.
    writeTextFile(root.path() + "/page.tif", "pages");
    ASSERT_EQ(log.AddLogPropertyWithData2(id, "logImagePath", "log_image.tif", root.path() + "/page.tif"), 1);
    EXPECT_EQ(readTextFile(file(id, "log_image.tif")), "pages");
    CLogData read;
    ASSERT_EQ(log.GetLogData2(id, read), 1);
    EXPECT_EQ(read.logImagePath, file(id, "log_image.tif"));
    EXPECT_EQ(log.AddLogProperty2(99, "printerName", "x"), 0);
    EXPECT_EQ(log.AddLogDestination2(99, "number", "x"), 0);
    EXPECT_FALSE(platform::pathExists(file(99, ""))) << "no folder for an unknown entry";
}

TEST_F(Store, NamesAndValuesAreCheckedAndKeptWhole)
{
    const int32_t id = create("A<B & \"C\"");
    std::string value;
    for (const std::string bad : {"bad name", "a/b", "", "1st", "x[1]", "a|b"}) {
        EXPECT_EQ(log.AddLogProperty2(id, bad, "v"), 0) << bad;
        EXPECT_EQ(log.AddLogDestination2(id, bad, "v"), 0) << bad;
        EXPECT_EQ(log.GetLogProperty2(id, bad, value), 0) << bad;
        EXPECT_EQ(log.GetDestination2(id, 0, bad, value), 0) << bad;
    }
    writeTextFile(root.path() + "/src.tif", "src");
    for (const std::string bad : {"../x", "a/b", "", "..", "."})
        EXPECT_EQ(log.AddLogPropertyWithData2(id, "logImagePath", bad, root.path() + "/src.tif"), 0) << bad;
    EXPECT_FALSE(platform::pathExists(dir + "/x"));
    // The entry's own log files are not property data.
    for (const char* own : {"desktop.xml", "#desktop.xml"})
        EXPECT_EQ(log.AddLogPropertyWithData2(id, "logImagePath", own, root.path() + "/src.tif"), 0) << own;
    CLogData intact;
    EXPECT_EQ(log.GetLogData2(id, intact), 1);
    EXPECT_FALSE(platform::pathExists(file(id, "#desktop.xml")));

    const std::string longValue(1000, 'v');
    for (const std::string& v : std::vector<std::string>{"A<B", "x&y", "&lt;kept&gt;", "]]>", longValue}) {
        ASSERT_EQ(log.AddLogProperty2(id, "userName", v), 1) << v;
        ASSERT_EQ(log.GetLogProperty2(id, "userName", value), 1);
        EXPECT_EQ(value, v);
        ASSERT_EQ(log.AddLogDestination2(id, "passCode", v), 1);
    }
    ASSERT_EQ(log.FlushLogDestination2(id), 1);
    ASSERT_EQ(log.GetDestination2(id, 0, "passCode", value), 1);
    EXPECT_EQ(value, longValue) << "no 260-byte cut";

    const std::string longName(500, 'n');
    const int32_t longId = create(longName);
    CLogData data;
    ASSERT_EQ(log.GetLogData2(longId, data), 1);
    EXPECT_EQ(data.documentName, longName);
    ASSERT_EQ(log.GetLogData2(id, data), 1);
    EXPECT_EQ(data.documentName, "A<B & \"C\"");
    int32_t found = 0;
    ASSERT_EQ(log.FindLogId2(CQeltaLog::MakeCookie("A<B & \"C\"", thursdayFifth()), found), 1);
    EXPECT_EQ(found, id);
}

TEST_F(Store, FindCountAndPosition)
{
    EXPECT_EQ(log.GetLogCount2(), -1) << "no root.xml";
    int32_t found = 77;
    EXPECT_EQ(log.FindLogId2("x", found), 0);
    EXPECT_EQ(found, 77);

    const int32_t a = create("MixedCase Doc");
    const int32_t b = create("other");
    const int32_t again = create("MixedCase Doc"); // the same job logged again
    std::string lower = CQeltaLog::MakeCookie("mixedcase doc", thursdayFifth());
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    ASSERT_EQ(log.FindLogId2(lower, found), 1);
    EXPECT_EQ(found, again) << "the newest entry with the cookie";
    EXPECT_NE(found, a);
    EXPECT_EQ(log.FindLogId2(CQeltaLog::MakeCookie("other", thursdayFifth()) + " ", found), 0);
    EXPECT_EQ(found, again) << "untouched on a miss";

    CQeltaLog fresh; // no count or find before the position
    EXPECT_EQ(fresh.GetLogIdAt(1), b);
    EXPECT_EQ(fresh.GetLogIdAt(3), 0);
    EXPECT_EQ(fresh.GetLogIdAt(-1), 0);
    EXPECT_EQ(log.GetLogCount2(), 3);
    EXPECT_EQ(log.GetLogIdAt(0), a);
    EXPECT_EQ(log.GetLogIdAt(2), again);

    // Case is folded on whole characters only: in code page 932 "\x83\x41" and "\x83\x61" are two
    // different katakana whose second bytes merely look like 'A' and 'a'.
    CQeltaLog sjis(932);
    int32_t katakanaA = 0, katakanaChi = 0;
    ASSERT_EQ(sjis.CreateLogData2("", "\x83\x41", thursdayFifth(), katakanaA), 1);
    ASSERT_EQ(sjis.CreateLogData2("", "\x83\x61", thursdayFifth(), katakanaChi), 1);
    ASSERT_EQ(sjis.FindLogId2(CQeltaLog::MakeCookie("\x83\x41", thursdayFifth()), found), 1);
    EXPECT_EQ(found, katakanaA);
    ASSERT_EQ(sjis.FindLogId2(CQeltaLog::MakeCookie("\x83\x61", thursdayFifth()), found), 1);
    EXPECT_EQ(found, katakanaChi);
}

TEST_F(Store, RemoveKeepsCountersAndOtherFiles)
{
    for (const char* d : {"one", "two", "three"})
        create(d);
    writeTextFile(root.path() + "/outside.tif", "keep me");
    ASSERT_EQ(log.AddLogProperty2(2, "logImagePath", root.path() + "/outside.tif"), 1);
    // An image path naming another entry's image.
    const std::string data2 = readTextFile(file(2, "desktop.xml"));
    std::string edited = data2;
    const auto at = edited.find(file(2, "job_image.tif"));
    ASSERT_NE(at, std::string::npos);
    edited.replace(at, file(2, "job_image.tif").size(), file(1, "job_image.tif"));
    writeTextFile(file(2, "desktop.xml"), edited);
    writeTextFile(file(1, "job_image.tif"), "entry one");
    writeTextFile(file(2, "notes.txt"), "left in place");
    ASSERT_EQ(::symlink((root.path() + "/outside.tif").c_str(), file(2, "linked.tif").c_str()), 0);
    ASSERT_EQ(::mkdir(file(3, "kept").c_str(), 0700), 0);

    ASSERT_EQ(log.RemoveLogData2(2), 1);
    EXPECT_EQ(readTextFile(root.path() + "/outside.tif"), "keep me");
    EXPECT_EQ(readTextFile(file(1, "job_image.tif")), "entry one");
    EXPECT_FALSE(platform::pathExists(file(2, "desktop.xml")));
    EXPECT_FALSE(platform::pathExists(file(2, ""))) << "the folder goes whole";
    EXPECT_EQ(xmlAt(rootXml(), "/system/logIndex/logCount/data/value"), "2");
    EXPECT_EQ(xmlAt(rootXml(), "/system/logIndex/newIndex/data/value"), "3");
    EXPECT_EQ(xmlAt(rootXml(), "/system/logIndex/indexs/index[1]/idString/data/value"), "00000001");
    EXPECT_EQ(xmlAt(rootXml(), "/system/logIndex/indexs/index[2]/idString/data/value"), "00000003");
    EXPECT_EQ(xmlAt(rootXml(), "/system/logIndex/indexs/index[3]/idString/data/value"), "<missing>");
    EXPECT_EQ(log.GetLogCount2(), 2);
    EXPECT_EQ(log.RemoveLogData2(2), 0);
    EXPECT_EQ(create("four"), 4);
    // A folder in an entry's folder keeps it in place; the entry's files go all the same.
    ASSERT_EQ(log.RemoveLogData2(3), 1);
    EXPECT_TRUE(platform::isDirectory(file(3, "kept")));
    EXPECT_FALSE(platform::pathExists(file(3, "desktop.xml")));

}

TEST_F(Store, ExistingFolderIsNeverTakenOverAndADamagedIndexIsPutAside)
{
    // A folder in the place of the next entry's is passed over for the next free identifier.
    writeTextFile(file(1, "someone.txt"), "not ours");
    int32_t id = 0;
    EXPECT_EQ(create("doc"), 2);
    EXPECT_EQ(xmlAt(rootXml(), "/system/logIndex/newIndex/data/value"), "2");
    EXPECT_EQ(xmlAt(rootXml(), "/system/logIndex/logCount/data/value"), "1") << "the count follows the entries";
    EXPECT_EQ(readTextFile(file(1, "someone.txt")), "not ours");
    EXPECT_FALSE(platform::pathExists(file(1, "desktop.xml")));

    // An index that does not read as one is renamed root.xml.damaged (then .damaged.1 and on), kept
    // byte for byte, by the first operation that meets it, whichever it is; the index is made again
    // from the entry folders and stderr says so, as does a change's note. Nothing is listed twice
    // and no identifier is given again.
    std::mt19937 random(70);
    std::string noise(500, '\0');
    for (char& c : noise)
        c = static_cast<char>(random());
    const std::string whole = readTextFile(rootXml());
    enum class First { Count, Find, Create, Remove };
    const struct {
        const char* name;
        std::string text;
        First first;
    } damaged[] = {
        {"cut short", "<system><logIndex><newIndex>", First::Create},
        {"no XML", std::string("\0\1garbage", 9), First::Count},
        {"no counters", "<system><logIndex/></system>", First::Remove},
        {"500 random bytes", noise, First::Find},
        {"a cut copy", whole.substr(0, whole.size() / 2), First::Count},
        {"an entry without its identifier", "<system><logIndex><newIndex><data><value>9</value></data></newIndex>"
            "<logCount><data><value>1</value></data></logCount><indexs><index/></indexs></logIndex></system>", First::Create},
    };
    int32_t entries = 1, removable = 0;
    for (size_t i = 0; i < std::size(damaged); ++i) {
        const auto& c = damaged[i];
        SCOPED_TRACE(c.name);
        writeTextFile(rootXml(), c.text);
        const std::string aside = rootXml() + ".damaged" + (i ? "." + std::to_string(i) : "");
        ::testing::internal::CaptureStderr();
        std::string note;
        switch (c.first) {
        case First::Count:
            EXPECT_EQ(log.GetLogCount2(), entries);
            break;
        case First::Find:
            EXPECT_EQ(log.FindLogId2(CQeltaLog::MakeCookie("doc", thursdayFifth()), id), 1);
            EXPECT_EQ(id, 2);
            break;
        case First::Create: {
            const CLogResult made = log.CreateLogData2("", "made", thursdayFifth(), id);
            EXPECT_EQ(made, 1);
            note = made.Note();
            ++entries;
            removable = id;
            break;
        }
        case First::Remove: {
            ASSERT_NE(removable, 0);
            const CLogResult removed = log.RemoveLogData2(removable);
            EXPECT_EQ(removed, 1);
            note = removed.Note();
            --entries;
            break;
        }
        }
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("root.xml does not read as an index: it was renamed " + platform::fileNameOf(aside)),
                  std::string::npos) << said;
        if (c.first == First::Create || c.first == First::Remove) {
            EXPECT_NE(note.find("renamed " + platform::fileNameOf(aside) + " and made again from the entry folders"),
                      std::string::npos) << note;
        }
        EXPECT_EQ(readTextFile(aside), c.text);
        EXPECT_EQ(log.GetLogCount2(), entries);
        const auto [folders, hidden] = entryFolders(dir);
        EXPECT_EQ(indexedFolders(rootXml()).size(), static_cast<size_t>(entries));
        EXPECT_EQ(folders.size(), static_cast<size_t>(entries + 1)) << "the folder that is no entry stays";
    }
    EXPECT_EQ(log.CreateLogData2("", "last", thursdayFifth(), id), 1);
    EXPECT_EQ(log.GetLogCount2(), entries + 1);

    // An index that cannot be read, or is a folder, fails every operation and stays as it is.
    std::filesystem::remove(rootXml());
    std::filesystem::create_directory(rootXml());
    EXPECT_EQ(log.GetLogCount2(), -1);
    const CLogResult refused = log.CreateLogData2("", "doc", thursdayFifth(), id);
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(refused.SystemError(), EISDIR);
    EXPECT_TRUE(platform::isDirectory(rootXml()));
    std::filesystem::remove(rootXml());
    std::filesystem::remove(rootXml() + ".damaged");

    // Counters but no list: the entry cannot be indexed, so its folder goes again.
    writeTextFile(rootXml(), "<system><logIndex><newIndex><data><value>70</value></data></newIndex>"
                             "<logCount><data><value>0</value></data></logCount></logIndex></system>");
    EXPECT_EQ(log.CreateLogData2("", "doc", thursdayFifth(), id), 0);
    EXPECT_FALSE(platform::pathExists(file(71, ""))) << "no orphan folder";
}

TEST_F(Store, ALostIndexIsMadeAgainFromTheEntryFolders)
{
    const std::vector<std::string> documents = {"one", "two <&> \"zwei\" \xc3\xbc", "three"};
    for (const auto& d : documents)
        create(d);
    ASSERT_EQ(log.AddLogProperty2(2, "printerName", "Fax"), 1);
    const std::string lost = readTextFile(rootXml());
    std::map<int32_t, std::string> data;
    for (int32_t i = 1; i <= 3; ++i)
        data[i] = readTextFile(file(i, "desktop.xml"));

    // The index goes; the next entry takes the next identifier and the entries are listed again,
    // each with the element it had: the index is the lost one with the new entry added.
    ASSERT_EQ(::unlink(rootXml().c_str()), 0);
    EXPECT_EQ(create("four"), 4);
    for (int32_t i = 1; i <= 3; ++i)
        EXPECT_EQ(readTextFile(file(i, "desktop.xml")), data[i]) << i;
    const std::string rebuilt = readTextFile(rootXml());
    const size_t newElement = rebuilt.rfind("<index>");
    ASSERT_NE(newElement, std::string::npos);
    std::string expected = lost;
    for (const char* counter : {"newIndex", "logCount"}) {
        const std::string was = "<" + std::string(counter) + "><data><value>3<";
        ASSERT_NE(expected.find(was), std::string::npos);
        expected.replace(expected.find(was), was.size(), "<" + std::string(counter) + "><data><value>4<");
    }
    expected.insert(expected.rfind("</indexs>"), rebuilt.substr(newElement, rebuilt.rfind("</indexs>") - newElement));
    EXPECT_EQ(rebuilt, expected);
    EXPECT_EQ(log.GetLogCount2(), 4);
    for (int32_t i = 1; i <= 3; ++i) {
        int32_t found = 0;
        EXPECT_EQ(log.FindLogId2(CQeltaLog::MakeCookie(documents[static_cast<size_t>(i - 1)], thursdayFifth()), found), 1);
        EXPECT_EQ(found, i);
    }

    // A folder whose file does not read is renamed "<id>.damaged", and one that holds no entry stays
    // as it is; both are out of the index, and their identifiers are not given again.
    writeTextFile(file(5, "desktop.xml"), "<system><logdata>");
    writeTextFile(file(7, "someone.txt"), "not an entry");
    ASSERT_EQ(::unlink(rootXml().c_str()), 0);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(create("eight"), 8);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(file(5, "") + " holds no log data file that reads: it was renamed 00000005.damaged"),
              std::string::npos) << said;
    EXPECT_EQ(readTextFile(file(5, "") + ".damaged/desktop.xml"), "<system><logdata>");
    EXPECT_EQ(readTextFile(file(7, "someone.txt")), "not an entry");
    EXPECT_EQ(indexedFolders(rootXml()), (std::set<std::string>{"00000001", "00000002", "00000003", "00000004", "00000008"}));
    EXPECT_EQ(xmlAt(rootXml(), "/system/logIndex/logCount/data/value"), "5");

    // The index read as a document (another process wrote it last) loses an entry exactly as the
    // text this process wrote does.
    const std::string before = readTextFile(rootXml()), entry = readTextFile(file(2, "desktop.xml"));
    ASSERT_EQ(log.RemoveLogData2(2), 1);
    const std::string byText = readTextFile(rootXml());
    writeTextFile(rootXml(), before);
    writeTextFile(file(2, "desktop.xml"), entry);
    CQeltaLog other;
    ASSERT_EQ(other.RemoveLogData2(2), 1);
    EXPECT_EQ(readTextFile(rootXml()), byText);
    EXPECT_EQ(other.GetLogCount2(), 4);
}

// An index put back from a copy, older than the entry folders beside it, is made again under the
// log's lock before any operation answers, whichever comes first: every entry is counted, found,
// placed, removable, and a result for a newer entry reaches its entry.
TEST_F(Store, AnIndexOlderThanItsEntryFoldersIsMadeAgainBeforeAnyAnswer)
{
    const std::vector<std::string> documents = {"one", "two", "three", "four", "five", "six"};
    std::string backup;
    for (const std::string& d : documents) {
        // Each with its destination, as a send records it.
        const int32_t id = create(d);
        ASSERT_EQ(log.AddLogDestination2(id, "number", "0123"), 1);
        ASSERT_EQ(log.FlushLogDestination2(id), 1);
        if (d == "three")
            backup = readTextFile(rootXml());
    }
    const std::string six = CQeltaLog::MakeCookie("six", thursdayFifth());
    struct Case {
        const char* name;
        std::function<void(CQeltaLog&)> ask;
        int32_t count; // after the operation
    };
    const Case cases[] = {
        {"count", [](CQeltaLog& l) { EXPECT_EQ(l.GetLogCount2(), 6); }, 6},
        {"position", [](CQeltaLog& l) { EXPECT_EQ(l.GetLogIdAt(5), 6); }, 6},
        {"find, then the result of the newest entry",
         [&](CQeltaLog& l) {
             int32_t id = 0;
             ASSERT_EQ(l.FindLogId2(six, id), 1);
             EXPECT_EQ(id, 6);
             ASSERT_EQ(l.ChangeLogStatus2(id, 2), 1);
             CLogData data;
             ASSERT_EQ(l.GetLogData2(6, data), 1);
             EXPECT_EQ(data.status, 2);
         },
         6},
        {"remove of a newer entry", [](CQeltaLog& l) { EXPECT_EQ(l.RemoveLogData2(5), 1); }, 5},
        {"create", [](CQeltaLog& l) {
             int32_t id = 0;
             ASSERT_EQ(l.CreateLogData2("", "seven", thursdayFifth(), id), 1);
             EXPECT_EQ(id, 7);
         }, 7},
    };
    std::map<int32_t, std::string> data;
    for (int32_t i = 1; i <= 6; ++i)
        data[i] = readTextFile(file(i, "desktop.xml"));
    for (const bool sameProcess : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (sameProcess ? ", in the process that read the index" : ""));
            for (int32_t i = 1; i <= 6; ++i)
                writeTextFile(file(i, "desktop.xml"), data[i]);
            std::filesystem::remove_all(file(7, ""));
            writeTextFile(rootXml(), backup);
            CQeltaLog other;
            if (sameProcess) {
                // The index is read, then the newer folders come back while it stays as it is.
                for (int32_t i = 4; i <= 6; ++i)
                    std::filesystem::rename(file(i, ""), file(i, "") + ".away");
                EXPECT_EQ(other.GetLogCount2(), 3);
                for (int32_t i = 4; i <= 6; ++i)
                    std::filesystem::rename(file(i, "") + ".away", file(i, ""));
            }
            ::testing::internal::CaptureStderr();
            c.ask(other);
            const std::string said = ::testing::internal::GetCapturedStderr();
            EXPECT_NE(said.find("is older than its entry folders"), std::string::npos) << said;
            EXPECT_EQ(other.GetLogCount2(), c.count);
            EXPECT_EQ(entryFolders(dir).first, indexedFolders(rootXml()));
            EXPECT_EQ(xmlAt(rootXml(), "/system/logIndex/newIndex/data/value"), c.count == 7 ? "7" : "6");
        }
}

// An index whose "newIndex" is behind an identifier it lists (newIndex 0 listing 2, which has no
// folder) beside a folder whose log data does not parse, and an entry whose log data lacks a field:
// the index made again keeps "newIndex" at the highest identifier seen, puts the damaged folder
// aside, drops the listed entry without a folder and says so, and lists the entry without its field.
TEST_F(Store, ARebuiltIndexGivesNoIdentifierTwiceAndHidesNoEntry)
{
    ASSERT_EQ(create("whole"), 1); // a whole entry to take a field-less one from
    std::string lacking = readTextFile(file(1, "desktop.xml"));
    const size_t from = lacking.find("<documentName>"), to = lacking.find("</documentName>");
    ASSERT_NE(from, std::string::npos);
    lacking.erase(from, to + std::string("</documentName>").size() - from);
    std::filesystem::remove_all(file(1, ""));
    writeTextFile(file(1, "desktop.xml"), "<system><logdata><info>");
    writeTextFile(file(3, "desktop.xml"), lacking);
    writeTextFile(rootXml(), "<system><logIndex><newIndex><data><value>0</value></data></newIndex>"
                             "<logCount><data><value>1</value></data></logCount><indexs><index><cookie><data><value>x"
                             "</value></data></cookie><idString><data><value>00000002</value></data></idString></index>"
                             "</indexs></logIndex></system>");

    ::testing::internal::CaptureStderr();
    int32_t id = 0;
    ASSERT_EQ(log.CreateLogData2("", "new", thursdayFifth(), id), 1);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(id, 4) << "above the listed 2 and the folders 1 and 3";
    EXPECT_NE(said.find("it was renamed 00000001.damaged"), std::string::npos) << said;
    EXPECT_NE(said.find("listed the entry 00000002, whose folder is not in"), std::string::npos) << said;
    EXPECT_EQ(readTextFile(file(1, "") + ".damaged/desktop.xml"), "<system><logdata><info>");
    EXPECT_EQ(indexedFolders(rootXml()), (std::set<std::string>{"00000003", "00000004"}));
    CLogData data;
    ASSERT_EQ(log.GetLogData2(3, data), 1);
    EXPECT_EQ(data.documentName, "");
    int32_t found = 0;
    EXPECT_EQ(log.FindLogId2(CQeltaLog::MakeCookie("", thursdayFifth()), found), 1);
    EXPECT_EQ(found, 3);
    ASSERT_EQ(log.CreateLogData2("", "next", thursdayFifth(), id), 1);
    EXPECT_EQ(id, 5);
    ASSERT_EQ(log.RemoveLogData2(3), 1) << "an entry without a field can be removed";
    EXPECT_EQ(log.GetLogCount2(), 2);
}

TEST_F(Store, EventsFollowTheMask)
{
    auto both = platform::Endpoint::create("SendLogTest", "mask5");
    auto removed = platform::Endpoint::create("SendLogTest", "mask2");
    ASSERT_TRUE(both && removed);
    const uint32_t message = platform::registerMessage("QELTA_SENDLOG_EVENT");
    ASSERT_EQ(log.RegisterCallback2(both->handle(), message, 5), 1);
    ASSERT_EQ(log.RegisterCallback2(removed->handle(), message + 1, 2), 1);
    const int32_t id = create("doc");

    EXPECT_EQ(log.FlushLogData2(id), 1);
    EXPECT_EQ(log.ChangeLogStatus2(99, 3), 0) << "and posts nothing";
    ASSERT_EQ(log.ChangeLogStatus2(id, -7), 1);
    CLogData data;
    ASSERT_EQ(log.GetLogData2(id, data), 1);
    EXPECT_EQ(data.status, -7);
    ASSERT_EQ(log.RemoveLogData2(id), 1);

    platform::PostedMessage m;
    std::vector<std::string> got;
    while (both->receive(m, 200))
        got.push_back(std::to_string(m.message - message) + " " + std::to_string(m.wParam) + " " + std::to_string(m.lParam));
    EXPECT_EQ(got, (std::vector<std::string>{"0 1 " + std::to_string(id), "0 4 " + std::to_string(id)}));
    ASSERT_TRUE(removed->receive(m, 1000));
    EXPECT_EQ(m.message, message + 1);
    EXPECT_EQ(m.wParam, 2u);
    EXPECT_EQ(m.lParam, id);
    EXPECT_FALSE(removed->receive(m, 100));
}

TEST_F(Store, EventReachesAnotherProcess)
{
    const int32_t id = create("doc");
    const std::string served = root.path() + "/served";
    auto p = platform::startProgram(helperProgram("sendlog_worker"), {"endpoint-serve", "LogBrowser", "main", served});
    ASSERT_TRUE(p);
    const std::string handle = waitForFile(served);
    ASSERT_FALSE(handle.empty());
    ASSERT_EQ(log.RegisterCallback2(static_cast<uint32_t>(std::stoul(handle)), 0xC123, 4), 1);
    ASSERT_EQ(log.ChangeLogStatus2(id, 2), 1);
    EXPECT_EQ(platform::waitProgram(*p), 0);
    EXPECT_EQ(readTextFile(served + ".post"), std::to_string(0xC123) + " 4 " + std::to_string(id));
}

TEST_F(Store, ConcurrentProcessesShareOneLog)
{
    // Four writers at once; each entry rewrites the index, so a few hundred entries are enough to interleave them.
    constexpr int kWorkers = 4;
    constexpr int kEach = 120;
    constexpr int kAll = kWorkers * kEach;
    std::vector<platform::StartedProgram> workers;
    for (int w = 0; w < kWorkers; ++w) {
        auto p = platform::startProgram(helperProgram("sendlog_worker"), {"create", "w" + std::to_string(w), std::to_string(kEach)});
        ASSERT_TRUE(p);
        workers.push_back(*p);
    }
    for (const auto& p : workers)
        EXPECT_EQ(platform::waitProgram(p), 0);

    ASSERT_EQ(log.GetLogCount2(), kAll);
    EXPECT_EQ(xmlAt(rootXml(), "/system/logIndex/newIndex/data/value"), std::to_string(kAll));
    // Every entry complete under its own identifier (positions come from the index just read).
    std::set<int32_t> ids;
    std::set<std::string> documents;
    for (int32_t i = 0; i < kAll; ++i) {
        const int32_t id = log.GetLogIdAt(i);
        ids.insert(id);
        CLogData data;
        ASSERT_EQ(log.GetLogData2(id, data), 1) << id;
        documents.insert(data.documentName);
        std::string number;
        EXPECT_EQ(log.GetDestination2(id, 0, "number", number), 1) << id;
        EXPECT_EQ(number, "0123");
    }
    EXPECT_EQ(ids.size(), static_cast<size_t>(kAll));
    EXPECT_EQ(*ids.begin(), 1);
    EXPECT_EQ(*ids.rbegin(), kAll);
    EXPECT_EQ(documents.size(), static_cast<size_t>(kAll));
    for (int w = 0; w < kWorkers; ++w)
        for (int i = 0; i < kEach; ++i)
            EXPECT_TRUE(documents.count("w" + std::to_string(w) + "-" + std::to_string(i))) << w << "-" << i;
    // Each worker's entries found by cookie (a spread of them: every find reads the whole index).
    for (int w = 0; w < kWorkers; ++w)
        for (int i = 0; i < kEach; i += (i % 40 == 0 || i > kEach - 10) ? 1 : 7) {
            const std::string document = "w" + std::to_string(w) + "-" + std::to_string(i);
            ASSERT_TRUE(documents.count(document)) << document;
            int32_t id = 0;
            ASSERT_EQ(log.FindLogId2(CQeltaLog::MakeCookie(document, thursdayFifth()), id), 1) << document;
            CLogData data;
            ASSERT_EQ(log.GetLogData2(id, data), 1);
            EXPECT_EQ(data.documentName, document);
        }
}

TEST_F(Store, PositionsFollowTheIndexAsItIsNow)
{
    const int32_t first = create("one");
    ASSERT_EQ(log.GetLogIdAt(0), first);
    EXPECT_EQ(log.GetLogIdAt(1), 0);
    // Another process adds two entries; this long-lived object lists again.
    auto p = platform::startProgram(helperProgram("sendlog_worker"), {"create", "other", "2"});
    ASSERT_TRUE(p);
    ASSERT_EQ(platform::waitProgram(*p), 0);
    ASSERT_EQ(log.GetLogCount2(), 3);
    EXPECT_EQ(log.GetLogIdAt(1), 2);
    EXPECT_EQ(log.GetLogIdAt(2), 3);
    // The same object adds, another object removes: positions follow both.
    const int32_t own = create("own");
    EXPECT_EQ(log.GetLogIdAt(3), own);
    CQeltaLog other;
    ASSERT_EQ(other.RemoveLogData2(2), 1);
    EXPECT_EQ(log.GetLogIdAt(1), 3);
    EXPECT_EQ(log.GetLogIdAt(2), own);
    EXPECT_EQ(log.GetLogIdAt(3), 0);
}

TEST_F(Store, WithoutItsLockOrWithACounterAtItsLimitNothingChanges)
{
    const int32_t id = create("doc");
    ASSERT_EQ(log.AddLogDestination2(id, "number", "1"), 1);
    const std::string data = readTextFile(file(id, "desktop.xml"));
    const std::string work = readTextFile(file(id, "#desktop.xml"));
    const std::string index = readTextFile(rootXml());

    // The lock file cannot be had: every change stops.
    ASSERT_EQ(::unlink((rootXml() + ".lock").c_str()), 0);
    ASSERT_EQ(::mkdir((rootXml() + ".lock").c_str(), 0700), 0);
    int32_t newId = 0;
    EXPECT_EQ(log.CreateLogData2("", "x", thursdayFifth(), newId), 0);
    EXPECT_EQ(log.AddLogProperty2(id, "userName", "x"), 0);
    EXPECT_EQ(log.AddLogPropertyWithData2(id, "logImagePath", "copy.tif", rootXml()), 0);
    EXPECT_EQ(log.AddLogDestination2(id, "name", "x"), 0);
    EXPECT_EQ(log.FlushLogDestination2(id), 0);
    EXPECT_EQ(log.ChangeLogStatus2(id, 3), 0);
    EXPECT_EQ(log.RemoveLogData2(id), 0);
    EXPECT_EQ(readTextFile(file(id, "desktop.xml")), data);
    EXPECT_EQ(readTextFile(file(id, "#desktop.xml")), work);
    EXPECT_FALSE(platform::pathExists(file(id, "copy.tif")));
    EXPECT_EQ(readTextFile(rootXml()), index);
    ASSERT_EQ(::rmdir((rootXml() + ".lock").c_str()), 0);

    // Counters at their limit, or beyond what they can hold, fail the change and keep the file.
    for (const char* counter : {"2147483647", "2147483648", "99999999999", "4294967297"}) {
        SCOPED_TRACE(counter);
        std::string atLimit = index;
        const std::string from = "<newIndex><data><value>1</value>";
        ASSERT_NE(atLimit.find(from), std::string::npos);
        atLimit.replace(atLimit.find(from), from.size(), std::string("<newIndex><data><value>") + counter + "</value>");
        writeTextFile(rootXml(), atLimit);
        EXPECT_EQ(log.CreateLogData2("", "x", thursdayFifth(), newId), 0);
        EXPECT_EQ(readTextFile(rootXml()), atLimit);

        std::string box = data;
        const std::string count = "<memoryBoxCount><data><value>0</value>";
        ASSERT_NE(box.find(count), std::string::npos);
        box.replace(box.find(count), count.size(), std::string("<memoryBoxCount><data><value>") + counter + "</value>");
        writeTextFile(file(id, "desktop.xml"), box);
        EXPECT_EQ(log.FlushLogDestination2(id), 0);
        EXPECT_EQ(readTextFile(file(id, "desktop.xml")), box);
    }
}

TEST_F(Store, FailedCreatesOnAFullDiskGiveTheirCountBack)
{
    for (int i = 0; i < 30; ++i)
        create("before-" + std::to_string(i));
    // Room for the raised identifier and the entry's own file, not for the index with the entry.
    const auto limit = std::filesystem::file_size(rootXml()) + 40;
    auto p = platform::startProgram(helperProgram("sendlog_worker"), {"create-limited", "full", "10", std::to_string(limit)});
    ASSERT_TRUE(p);
    ASSERT_EQ(platform::waitProgram(*p), 0);
    EXPECT_EQ(log.GetLogCount2(), 30);
    EXPECT_EQ(xmlAt(rootXml(), "/system/logIndex/logCount/data/value"), "30");
    const auto [folders, hidden] = entryFolders(dir);
    EXPECT_EQ(folders, indexedFolders(rootXml()));
    EXPECT_TRUE(hidden.empty()) << hidden.front();
    const int32_t after = create("after");
    EXPECT_GT(after, 30) << "identifiers that were raised are never given again";
    EXPECT_EQ(log.GetLogCount2(), 31);
}

// A copy into an entry that cannot be written (a full disk; here files limited below the page file's
// size) fails its create or property with the system's reason and leaves no entry naming a copy
// that is not there. No source (none given, or nothing at the path) makes no copy and no failure.
TEST_F(Store, ACopyThatFailsFailsItsOperation)
{
    const int32_t first = create("first");
    writeTextFile(root.path() + "/big.tif", std::string(256 * 1024, 'p'));
    const std::string index = readTextFile(rootXml()), data = readTextFile(file(first, "desktop.xml"));
    struct Case {
        const char* name;
        std::function<CLogResult()> call;
        int error; // 0: done
    };
    const Case cases[] = {
        {"create with a page file", [&] { int32_t id = 0; return log.CreateLogData2(root.path() + "/big.tif", "x", thursdayFifth(), id); }, EFBIG},
        {"log image", [&] { return log.AddLogPropertyWithData2(first, "logImagePath", "log_image.tif", root.path() + "/big.tif"); }, EFBIG},
        {"create without a page file", [&] { int32_t id = 0; return log.CreateLogData2("", "x", thursdayFifth(), id); }, 0},
        {"log image not there", [&] { return log.AddLogPropertyWithData2(first, "logImagePath", "log_image.tif", root.path() + "/none.tif"); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int answer = qelta::test::runInChild([&] {
            std::signal(SIGXFSZ, SIG_IGN); // writes past the limit fail with EFBIG
            const rlimit limit{64 * 1024, 64 * 1024};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                return 100;
            const CLogResult result = c.call();
            return result ? 0 : result.SystemError() == 0 ? 101 : result.SystemError();
        });
        EXPECT_EQ(answer, c.error);
        if (c.error == 0)
            continue;
        EXPECT_EQ(readTextFile(rootXml()), index);
        EXPECT_EQ(readTextFile(file(first, "desktop.xml")), data);
        EXPECT_EQ(entryFolders(dir).first, std::set<std::string>{"00000001"});
        EXPECT_TRUE(entryFolders(dir).second.empty());
    }
}

TEST_F(Store, AKilledWriterLeavesALoadableIndex)
{
    std::mt19937 random(12345);
    for (int round = 0; round < 30; ++round) {
        auto p = platform::startProgram(helperProgram("sendlog_worker"), {"create-loop", "r" + std::to_string(round)});
        ASSERT_TRUE(p);
        // Kill it a random while after it has begun writing.
        const int32_t start = log.GetLogCount2();
        for (int i = 0; i < 5000 && log.GetLogCount2() <= start; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(1 + random() % 20));
        ::kill(p->pid, SIGKILL);
        platform::waitProgram(*p);
        if (platform::pathExists(rootXml())) {
            ASSERT_GE(log.GetLogCount2(), 0) << "round " << round << ":\n" << readTextFile(rootXml());
        }
    }
    const int32_t before = log.GetLogCount2();
    EXPECT_GT(before, 0) << "the writers were killed before writing anything";
    const int32_t id = create("after");
    EXPECT_GT(id, 0);
    EXPECT_EQ(log.GetLogCount2(), std::max(before, 0) + 1);
    int32_t found = 0;
    EXPECT_EQ(log.FindLogId2(CQeltaLog::MakeCookie("after", thursdayFifth()), found), 1);
    EXPECT_EQ(found, id);
    // The count is the entries' and every entry folder is an entry's, with no writer's leftovers in
    // it; what a killed create left is moved aside and holds no more than a create writes first.
    EXPECT_EQ(xmlAt(rootXml(), "/system/logIndex/logCount/data/value"), std::to_string(log.GetLogCount2()));
    auto [folders, hidden] = entryFolders(dir);
    const auto indexed = indexedFolders(rootXml());
    EXPECT_EQ(indexed.size(), static_cast<size_t>(log.GetLogCount2()));
    std::set<std::string> aside;
    std::erase_if(folders, [&](const std::string& name) {
        if (name.find(".unfinished") == std::string::npos)
            return false;
        aside.insert(name);
        for (const auto& f : std::filesystem::directory_iterator(dir + "/" + name))
            EXPECT_TRUE(f.path().filename() == "desktop.xml" || f.path().filename() == "job_image.tif") << f.path();
        return true;
    });
    EXPECT_EQ(folders, indexed);
    EXPECT_TRUE(hidden.empty()) << hidden.front();
    // Removing entries takes their folders whole.
    for (int32_t i = 0; i < log.GetLogCount2();)
        ASSERT_EQ(log.RemoveLogData2(log.GetLogIdAt(i)), 1);
    EXPECT_EQ(entryFolders(dir).first, aside);
}

TEST_F(Store, WhatAKilledCreateLeftIsMovedAsideAndAnyOtherFolderListed)
{
    // Each case puts a folder at the next identifier, as the index does not know it; only what a
    // create killed before its index write leaves is moved aside, and its identifier given again.
    struct Case {
        const char* name;
        std::function<void(int32_t id)> leave;
        bool movedAside;
    };
    create("first");
    const Case cases[] = {
        {"a whole create", [&](int32_t) {}, true},
        {"a log data file cut short",
         [&](int32_t id) { writeTextFile(file(id, "desktop.xml"), readTextFile(file(id, "desktop.xml")).substr(0, 90)); },
         true},
        {"no log data file", [&](int32_t id) { ::unlink(file(id, "desktop.xml").c_str()); }, true},
        {"a destination", [&](int32_t id) { ASSERT_EQ(log.AddLogDestination2(id, "number", "1"), 1);
                                           ASSERT_EQ(log.FlushLogDestination2(id), 1); }, false},
        {"a result", [&](int32_t id) { ASSERT_EQ(log.ChangeLogStatus2(id, 4), 1); }, false},
        {"the log image", [&](int32_t id) { writeTextFile(file(id, "log_image.tif"), "II*"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t count = log.GetLogCount2();
        const std::string index = readTextFile(rootXml());
        const int32_t id = create(c.name);
        c.leave(id);
        writeTextFile(rootXml(), index);
        const std::string data = platform::pathExists(file(id, "desktop.xml")) ? readTextFile(file(id, "desktop.xml")) : "";
        const int32_t next = create("next");
        std::set<std::string> aside;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            if (e.path().filename().string().starts_with(file(id, "").substr(dir.size() + 1) + ".unfinished"))
                aside.insert(e.path().string());
        if (c.movedAside) {
            EXPECT_EQ(next, id);
            ASSERT_EQ(aside.size(), 1u);
            EXPECT_EQ(platform::pathExists(*aside.begin() + "/desktop.xml") ? readTextFile(*aside.begin() + "/desktop.xml") : "", data);
            EXPECT_EQ(log.GetLogCount2(), count + 1);
            ASSERT_EQ(log.RemoveLogData2(next), 1); // the next case takes the same identifier
        } else {
            EXPECT_EQ(next, id + 1);
            EXPECT_TRUE(aside.empty());
            EXPECT_EQ(readTextFile(file(id, "desktop.xml")), data);
            EXPECT_EQ(log.GetLogCount2(), count + 2) << "listed again";
            ASSERT_EQ(log.RemoveLogData2(next), 1);
            ASSERT_EQ(log.RemoveLogData2(id), 1);
        }
    }
}

TEST_F(Store, IndexEditedAsTextMatchesTheIndexWrittenAsADocument)
{
    // Entries made and removed by this process edit the index text directly; the result must be
    // exactly what writing the index as a document gives, and another store must read it alike.
    for (const char* d : {"one", "two <&> \"three\"", "four"})
        create(d);
    ASSERT_EQ(log.RemoveLogData2(2), 1);
    create("five");
    // root.xml as it is now, which must be exactly what writing it as a document gives.
    auto writtenAsADocument = [&] {
        const std::string written = readTextFile(rootXml());
        IDocumentPtr doc(createDocument());
        const INodePtr parsed = doc->loadXML(DOMString(written.data(), written.size()), true);
        EXPECT_TRUE(parsed && std::string(parsed->getXML().c_str()) == written) << written;
        return written;
    };
    const std::string text = writtenAsADocument();
    EXPECT_EQ(xmlAt(rootXml(), "/system/logIndex/logCount/data/value"), "3");
    EXPECT_EQ(xmlAt(rootXml(), "/system/logIndex/newIndex/data/value"), "4");

    // A hand-edited index (pretty-printed) is not this process's text: it goes the document way.
    std::string edited = text;
    edited.insert(edited.find("<logIndex>"), "\n  ");
    writeTextFile(rootXml(), edited);
    EXPECT_EQ(create("six"), 5);
    int32_t id = 0;
    CQeltaLog other;
    ASSERT_EQ(other.FindLogId2(CQeltaLog::MakeCookie("two <&> \"three\"", thursdayFifth()), id), 0) << "removed";
    ASSERT_EQ(other.FindLogId2(CQeltaLog::MakeCookie("six", thursdayFifth()), id), 1);
    EXPECT_EQ(id, 5);
    EXPECT_EQ(other.GetLogCount2(), 4);

    // Removes in a row at the front, the back and the middle, then a create: the file stays the
    // index of the entries left, written as a document writes it.
    for (int i = 0; i < 8; ++i)
        create("more");
    for (const int32_t gone : {1, 3, 13, 9, 4})
        ASSERT_EQ(log.RemoveLogData2(gone), 1) << gone;
    EXPECT_EQ(create("last"), 14);
    writtenAsADocument();
    EXPECT_EQ(indexedFolders(rootXml()), (std::set<std::string>{"00000005", "00000006", "00000007", "00000008",
                                                                 "0000000a", "0000000b", "0000000c", "0000000e"}));
    EXPECT_EQ(xmlAt(rootXml(), "/system/logIndex/logCount/data/value"), "8");
    EXPECT_EQ(xmlAt(rootXml(), "/system/logIndex/newIndex/data/value"), "14");
    EXPECT_EQ(other.GetLogCount2(), 8);

    // Removes at the front and creates taking turns, until most of the text the store keeps lies
    // before the index: each create still adds to the index of what is left.
    ASSERT_EQ(log.RemoveLogData2(5), 1);
    EXPECT_EQ(create("again"), 15);
    for (const int32_t gone : {6, 7, 8, 10})
        ASSERT_EQ(log.RemoveLogData2(gone), 1) << gone;
    EXPECT_EQ(create("once more"), 16);
    writtenAsADocument();
    EXPECT_EQ(indexedFolders(rootXml()),
              (std::set<std::string>{"0000000b", "0000000c", "0000000e", "0000000f", "00000010"}));
    EXPECT_EQ(other.GetLogCount2(), 5);
}

// An index another program wrote is read element by element as it is parsed; it must list what
// the location path /system/logIndex/indexs/index finds in it as a whole document, in that order,
// and an element there that names no entry makes it unreadable, left as it is.
TEST_F(Store, AnIndexFromElsewhereListsWhatItsLocationPathFinds)
{
    for (const char* d : {"one", "two", "three"})
        create(d);
    const std::string c1 = CQeltaLog::MakeCookie("one", thursdayFifth());
    const std::string c3 = CQeltaLog::MakeCookie("three", thursdayFifth());
    auto entry = [](const std::string& cookie, const std::string& id) {
        return "<index><cookie><data><value>" + cookie + "</value></data></cookie><idString><data><value>" + id
            + "</value></data></idString></index>";
    };
    auto index = [](const std::string& inside) {
        return "<system><logIndex><newIndex><data><value>3</value></data></newIndex>"
               "<logCount><data><value>3</value></data></logCount>"
            + inside + "</system>";
    };
    struct Case {
        const char* what;
        std::string text;
        bool reads;
    };
    const Case cases[] = {
        {"two lists", index("<indexs>" + entry(c1, "00000001") + "</indexs><indexs>" + entry("x", "00000002")
                            + entry(c3, "00000003") + "</indexs></logIndex>"),
         true},
        {"other elements and text in and beside the list",
         index("\r\n<indexs>\r\n\t<note>" + entry("n", "00000002") + "</note>\r\n\t" + entry(c1, "00000001") + "text"
               + entry(c3, "00000003") + "</indexs>\r\n</logIndex><other><indexs>" + entry("o", "00000002")
               + "</indexs></other>\r\n"),
         true},
        {"the cookie in a second element, references in the values",
         index("<indexs><index><cookie/><cookie><data><value>&#x6f;" + c1.substr(1)
               + "</value></data></cookie><idString><data><value>0000000&#x31;</value></data></idString></index>"
               + entry(c3, " 00000003\t") + "</indexs></logIndex>"),
         true},
        {"a list outside the log's index", index("</logIndex><indexs>" + entry(c1, "00000001") + "</indexs>"), true},
        {"an entry without its cookie",
         index("<indexs>" + entry(c1, "00000001") + "<index><idString><data><value>00000003</value></data></idString>"
               + "</index></indexs></logIndex>"),
         false},
        {"an empty entry", index("<indexs>" + entry(c1, "00000001") + "<index/></indexs></logIndex>"), false},
        {"an identifier that is no number",
         index("<indexs>" + entry(c1, "00000001") + entry(c3, "0000000z") + "</indexs></logIndex>"), false},
        {"an identifier of zero", index("<indexs>" + entry(c1, "00000000") + "</indexs></logIndex>"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeTextFile(rootXml(), c.text);
        CQeltaLog other;
        if (!c.reads) {
            // Put aside byte for byte, and made again from the entry folders.
            ::testing::internal::CaptureStderr();
            EXPECT_EQ(other.GetLogCount2(), 3);
            ::testing::internal::GetCapturedStderr();
            EXPECT_EQ(readTextFile(rootXml() + ".damaged"), c.text);
            ASSERT_EQ(::unlink((rootXml() + ".damaged").c_str()), 0);
            continue;
        }
        IDocumentPtr doc(createDocument());
        doc->appendChild(doc->loadXML(DOMString(c.text.data(), c.text.size()), true));
        INodeListPtr list = doc->selectNodes("/system/logIndex/indexs/index");
        std::vector<int32_t> expected, seen;
        for (int32_t i = 0; i < list->getLength(); ++i)
            expected.push_back(static_cast<int32_t>(
                std::strtol(list->item(i)->selectSingleNode("idString/data/value")->getText().c_str(), nullptr, 16)));
        for (int32_t i = 0; i < other.GetLogCount2(); ++i)
            seen.push_back(other.GetLogIdAt(i));
        EXPECT_EQ(seen, expected);
    }
    // The finds and a remove the document way follow what was read.
    writeTextFile(rootXml(), cases[2].text);
    CQeltaLog other;
    int32_t found = 0;
    ASSERT_EQ(other.FindLogId2(c1, found), 1);
    EXPECT_EQ(found, 1);
    ASSERT_EQ(other.RemoveLogData2(1), 1);
    EXPECT_EQ(indexedFolders(rootXml()), std::set<std::string>{"00000003"});
    EXPECT_EQ(other.FindLogId2(c1, found), 0);
    ASSERT_EQ(other.FindLogId2(c3, found), 1);
    EXPECT_EQ(found, 3);
    writeTextFile(rootXml(), cases[0].text);
    ASSERT_EQ(other.RemoveLogData2(2), 1);
    EXPECT_EQ(indexedFolders(rootXml()), (std::set<std::string>{"00000001", "00000003"})) << "the lists written as one";
    EXPECT_EQ(xmlAt(rootXml(), "/system/logIndex/logCount/data/value"), "2");
}

TEST_F(Store, FilesThatAreNoRegularFilesAreRefusedWithoutWaiting)
{
    // FIFOs nobody writes to at root.xml and at the registration file: every call answers a failure
    // at once instead of waiting (the writer while holding the log's lock).
    ASSERT_EQ(create("doc"), 1);
    ASSERT_EQ(::unlink(rootXml().c_str()), 0);
    ASSERT_EQ(::mkfifo(rootXml().c_str(), 0600), 0);
    const std::string events = dir + "/eventlist.plm";
    ASSERT_EQ(::mkfifo(events.c_str(), 0600), 0);
    const int result = qelta::test::runInChild([&] {
        CQeltaLog other;
        int32_t id = 0;
        const bool refused = other.GetLogCount2() == -1 && other.CreateLogData2("", "doc", thursdayFifth(), id) == 0
                             && !sendlog::RegisterCallback(dir, 7, 0xC001, 1);
        return refused ? 0 : 1;
    });
    EXPECT_EQ(result, 0) << (result < 0 ? "blocked" : "not refused");
}

// Another user planted a link in the log folder while an earlier umask left it open to them: the
// next entry's folder or the lock file leading into their folder, or the index swapped for a link
// to theirs. The start-up mend moves it aside and the log works on; where no mend ran, the log
// refuses to go through it. Either way nothing of theirs is read, written or removed.
TEST(PlantedByAnotherUser, IsMovedAsideAtStartAndNeverWrittenThrough)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "planting as another user takes root";
    constexpr uid_t kOther = 65534;
    enum class Planted { Entry, Lock, Index };
    for (const Planted planted : {Planted::Entry, Planted::Lock, Planted::Index})
        for (const bool mended : {true, false}) {
            const char* name = planted == Planted::Entry ? "00000002" : planted == Planted::Lock ? "root.xml.lock" : "root.xml";
            SCOPED_TRACE(std::string(name) + (mended ? ", mended" : ", unmended"));
            ScopedStateRoot root;
            CQeltaLog log;
            const std::string dir = CQeltaLog::LogDirectory();
            int32_t first = 0;
            ASSERT_EQ(log.CreateLogData2("", "before", thursdayFifth(), first), 1);
            const std::string index = readTextFile(dir + "/root.xml");
            const std::string theirs = root.path() + "/theirs";
            ASSERT_EQ(::mkdir(theirs.c_str(), 0755), 0);
            ASSERT_EQ(::chown(theirs.c_str(), kOther, kOther), 0);
            // Open as an earlier umask left it: every level the other user's way, the log folder to writing.
            for (std::string level = dir; level.size() >= root.path().size(); level = platform::parentPath(level))
                ASSERT_EQ(::chmod(level.c_str(), level == dir ? 0777 : 0755), 0) << level;
            const std::string link = dir + "/" + name;
            const int plantedOk = qelta::test::runInChild([&] {
                if (::setgid(kOther) != 0 || ::setuid(kOther) != 0)
                    return 2;
                const std::string entry = theirs + "/entry";
                if (::mkdir(entry.c_str(), 0755) != 0)
                    return 3;
                writeTextFile(entry + "/desktop.xml", "their entry");
                writeTextFile(theirs + "/root.xml", "their index");
                const std::string to = planted == Planted::Entry ? entry : planted == Planted::Lock ? theirs + "/lock"
                                                                                                   : theirs + "/root.xml";
                if (platform::pathExists(link) && ::unlink(link.c_str()) != 0)
                    return 4;
                return ::symlink(to.c_str(), link.c_str()) == 0 ? 0 : 5;
            });
            ASSERT_EQ(plantedOk, 0);
            if (mended) {
                ::testing::internal::CaptureStderr();
                MendUserFolders();
                const std::string said = ::testing::internal::GetCapturedStderr();
                EXPECT_NE(said.find("/" + std::string(name) + " belongs to user 65534"), std::string::npos) << said;
                struct stat st {};
                EXPECT_NE(::lstat(link.c_str(), &st), 0);
                ASSERT_EQ(::lstat((link + ".foreign").c_str(), &st), 0);
                EXPECT_TRUE(S_ISLNK(st.st_mode));
                ASSERT_EQ(::stat(dir.c_str(), &st), 0);
                EXPECT_EQ(st.st_mode & 077, 0u);
            } else {
                ASSERT_EQ(::chmod(dir.c_str(), 0700), 0); // closed again, as an older start left it
            }

            int32_t id = 0;
            const CLogResult result = log.CreateLogData2("", "after", thursdayFifth(), id);
            const int created = result;
            if (mended) {
                EXPECT_EQ(created, 1);
                EXPECT_TRUE(platform::isOwnFolder(CQeltaLog::EntryFolder(id))) << id;
                if (planted != Planted::Index) {
                    EXPECT_EQ(id, 2);
                    EXPECT_EQ(log.GetLogCount2(), 2);
                }
            } else if (planted == Planted::Entry) {
                // The linked entry's identifier is passed over; the next create takes the one after it.
                EXPECT_EQ(created, 0);
                EXPECT_EQ(log.GetLogCount2(), 1);
                ASSERT_EQ(log.CreateLogData2("", "after", thursdayFifth(), id), 1);
                EXPECT_EQ(id, 3);
                EXPECT_TRUE(platform::isOwnFolder(CQeltaLog::EntryFolder(id)));
            } else {
                EXPECT_EQ(created, 0) << "went through another user's link";
                // The failure names the link and its owner, and is the system's EACCES to errno's readers.
                EXPECT_EQ(result.SystemError(), EACCES);
                EXPECT_EQ(result.Error().message(), link + " belongs to user 65534, not to this user");
                EXPECT_EQ(log.GetLogCount2(), planted == Planted::Index ? -1 : 1);
                EXPECT_EQ(log.RemoveLogData2(first), 0);
                if (planted == Planted::Lock) {
                    EXPECT_EQ(readTextFile(dir + "/root.xml"), index);
                }
                EXPECT_TRUE(platform::pathExists(CQeltaLog::EntryFolder(first) + "/desktop.xml"));
            }
            // Theirs as they left it: nothing written into or removed from their folder.
            EXPECT_EQ(readTextFile(theirs + "/root.xml"), "their index");
            EXPECT_EQ(readTextFile(theirs + "/entry/desktop.xml"), "their entry");
            EXPECT_FALSE(platform::pathExists(theirs + "/lock"));
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(theirs), {}), 2);
        }
}
