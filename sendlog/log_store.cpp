#include "sendlog/log_store.h"

#include "common/data_folders.h"
#include "common/spool_time.h"
#include "common/xml_value.h"
#include "platform/files.h"
#include "platform/known_folders.h"
#include "platform/text.h"
#include "sendlog/event_list.h"
#include "sendlog/sending_mark.h"
#include "xmldoc/dom.h"
#include "xmldoc/list_text.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <chrono>
#include <cstdio>
#include <charconv>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <mutex>
#include <span>
#include <thread>
#include <unordered_map>
#include <unistd.h>

using namespace mfpif_Halvet_R1;
using sendlog::PostLogEvent;
using sendlog::RegisterCallback;
using sendlog::UnregisterCallback;

namespace {

constexpr size_t kMaxLogFile = 64u << 20;
// How many taken identifiers a new entry passes over before the create fails.
constexpr int kMaxPassedOver = 1000;
constexpr auto kLockPatience = sendlog::kLogLockPatience;

// The templates the log files are made from, as the store carries them (CR LF line ends, tabs).
#define QV(name) "<" name "><data><value></value></data></" name ">"
const char* const kLogDataTemplate =
    "<system>\r\n\t<logdata>\r\n\t\t<info>\r\n"
    "\t\t\t" QV("status") "\r\n\t\t\t" QV("imagePath") "\r\n\t\t\t" QV("documentName") "\r\n\t\t\t" QV("sentDate")
    "\r\n\t\t\t" QV("finishedDate") "\r\n\t\t</info>\r\n\t\t<property>\r\n"
    "\t\t\t" QV("logImagePath") "\r\n\t\t\t" QV("pageNumber") "\r\n\t\t\t" QV("printerName") "\r\n\t\t\t" QV("userName")
    "\r\n\t\t\t" QV("passWord") "\r\n\t\t\t" QV("useAccountNumber") "\r\n\t\t\t" QV("accountNumber")
    "\r\n\t\t\t" QV("useDocumentFiling") "\r\n\t\t\t" QV("documentFilingFolderType") "\r\n\t\t\t"
    QV("documentFilingFolderName") "\r\n\t\t\t" QV("documentFilingFolderPassword") "\r\n\t\t\t"
    QV("documentFilingFilePassword") "\r\n\t\t</property>\r\n\t\t<destinations>\r\n"
    "\t\t\t<memoryBoxCount><data><value>0</value></data></memoryBoxCount>\r\n\t\t</destinations>\r\n"
    "\t</logdata>\r\n</system>\r\n";
const char* const kIndexTemplate = "<system>\r\n\t<logIndex>\r\n"
                                   "\t\t<newIndex><data><value>0</value></data></newIndex>\r\n"
                                   "\t\t<logCount><data><value>0</value></data></logCount>\r\n"
                                   "\t\t<indexs>\r\n\t\t</indexs>\r\n\t</logIndex>\r\n</system>\r\n";
const char* const kIndexEntryTemplate = "<index>" QV("cookie") QV("idString") "</index>";
const char* const kDestinationTemplate = "<destination>\r\n\t" QV("type") "\r\n\t" QV("name") "\r\n\t" QV("number")
                                         "\r\n\t" QV("isIFaxAddress") "\r\n\t" QV("useFcode") "\r\n\t" QV("subAddress")
                                         "\r\n\t" QV("passCode") "\r\n\t" QV("receptionConfirm") "\r\n</destination>\r\n";
#undef QV

// A failed step of an operation; caught at the operation's end. error: the error of the system
// call that failed in the step (or the private area's refusal of its path), none when the step was
// no system call.
struct Failure {
    std::error_code error;
};

void check(bool ok)
{
    if (!ok)
        throw Failure{};
}

// A step that is a system call, with the error it gave.
void checkCall(bool ok, const std::error_code& error)
{
    if (!ok)
        throw Failure{error};
}

IDocumentPtr parse(const std::string& text)
{
    IDocumentPtr doc(createDocument());
    check(static_cast<bool>(doc));
    INodePtr root;
    try {
        root = doc->loadXML(DOMString(text.data(), text.size()), true);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        throw Failure{}; // a text that does not parse, as a load that answers nothing
    }
    check(static_cast<bool>(root));
    doc->appendChild(root);
    return doc;
}

// Loads an XML file; Missing when there is no file, so a caller can make it from its template.
enum class Load { Ok, Missing };
Load load(const std::string& path, IDocumentPtr& doc)
{
    std::string text;
    std::error_code error;
    const auto status = platform::readFile(path, text, kMaxLogFile, &error);
    if (status == platform::ReadStatus::NotFound)
        return Load::Missing;
    checkCall(status == platform::ReadStatus::Ok, error);
    doc = parse(text); // a file that does not parse is never replaced: the operation fails
    return Load::Ok;
}

IDocumentPtr loadExisting(const std::string& path)
{
    IDocumentPtr doc;
    checkCall(load(path, doc) == Load::Ok, std::make_error_code(std::errc::no_such_file_or_directory));
    return doc;
}

void save(const IDocumentPtr& doc, const std::string& path)
{
    const DOMString text = doc->getXML();
    check(!text.empty());
    std::error_code error;
    checkCall(platform::writeFileAtomic(path, std::string_view(text.data(), text.size()), &error), error);
}

INodePtr node(const INodePtr& from, const std::string& path)
{
    INodePtr n = from->selectSingleNode(path.c_str());
    check(static_cast<bool>(n));
    return n;
}

std::string text(const INodePtr& n)
{
    const DOMString t = n->getText();
    return std::string(t.data(), t.size());
}

// The store's own files in an entry folder are never hidden: every name starting with '.' is a
// temporary file of a writer.
bool isTemporaryName(std::string_view name) { return !name.empty() && name.front() == '.'; }

// A file name that stays inside its folder and is not taken for a temporary file.
bool isPlainFileName(const std::string& name)
{
    return !name.empty() && !isTemporaryName(name) && name.find('/') == std::string::npos
        && name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

std::string hexId(int32_t id) { return sendlog::EntryName(id); }

// A whole number of the log's files in the given base; false for anything else or one out of range.
bool parseNumber(std::string_view t, int base, int32_t& value)
{
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t'))
        t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t'))
        t.remove_suffix(1);
    const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), value, base);
    return !t.empty() && error == std::errc() && end == t.data() + t.size();
}

int32_t decimal(const std::string& t)
{
    int32_t v = 0;
    check(parseNumber(t, 10, v));
    return v;
}

// The counter after n: a counter read from a file is checked before it is raised, so one at its
// limit (or below zero) fails the operation instead of wrapping.
int32_t nextCounter(int32_t n)
{
    check(n >= 0 && n < INT32_MAX);
    return n + 1;
}

// Copies a file (streamed) into an entry as target, replacing what is there in one step. No source
// (an empty path, or nothing at it) makes no copy; a copy that fails (a write error, a full disk)
// fails the operation with the system's reason, so that no entry names a copy that is not there.
void copyInto(const std::string& source, const std::string& target)
{
    std::error_code error;
    if (source.empty() || platform::copyFileAtomic(source, target, &error))
        return;
    checkCall(error == std::errc::no_such_file_or_directory && !platform::pathExists(source), error);
}

// Removes an entry's folder with every file in it. Only a folder that holds something else than
// files stays, and one that is a link or another user's.
void removeEntryFolder(const std::string& entry)
{
    platform::removeFilesIn(entry, [](std::string_view) { return false; }, true);
}

// Removes, under the log's lock (when no writer is at work), the temporary files in an entry folder.
void sweepEntryTemporaries(const std::string& entry)
{
    platform::removeFilesIn(entry, [](std::string_view name) { return !isTemporaryName(name); });
}


// ---- the index file as text ----
//
// Every new or removed entry changes root.xml in two places: the counters and the list of index
// elements. Re-reading the whole index as a document for that makes each change cost as much as
// the log is long, so this process keeps the text it last wrote and, while the file is unchanged
// (same stamp; the file is kept open so its inode cannot be reused), edits that text directly.
// Any other file goes the document way, which also checks that it reads as an index.
struct WrittenIndex {
    std::mutex mutex;
    std::string path;
    platform::FileDescriptor file;
    platform::FileStamp stamp;
    std::string text;
    size_t entries = 0; ///< index elements in text
    size_t start = 0;   ///< where the index starts in text (a remove moves the text before it up)
};

// Kept while the library is loaded; unloading it releases the text and the open file.
WrittenIndex& writtenIndex()
{
    static WrittenIndex cache;
    return cache;
}

// Takes the text of root.xml when this process wrote it last and nobody changed it since; until
// saveIndexText gives a text back, the file goes the document way. Call under the log's lock.
// With start given, the index may start further on in the text; otherwise it starts at its start.
bool knownIndexText(const std::string& path, std::string& text, size_t& entries, size_t* start = nullptr)
{
    WrittenIndex& w = writtenIndex();
    std::lock_guard lock(w.mutex);
    if (!w.file.valid() || w.path != path || platform::fileStamp(path) != w.stamp)
        return false;
    text = std::move(w.text);
    entries = w.entries;
    if (start)
        *start = w.start;
    else
        text.erase(0, w.start);
    w.file.reset();
    w.path.clear();
    return true;
}

// Writes root.xml, which holds entries index elements, and remembers the text. The open files and
// folders in flushAlong reach the storage device before the new index takes root.xml's place: they
// are flushed together with it, once everything is written, so one journal commit takes them all
// (flushes started earlier would commit apart from the index's own, which then waits for them).
// The index starts at start in text.
void saveIndexText(const std::string& path, std::string text, size_t entries, std::span<const int> flushAlong = {},
                   size_t start = 0)
{
    check(text.size() > start);
    std::error_code error;
    platform::FileDescriptor written;
    checkCall(platform::writeFileAtomic(path, std::string_view(text).substr(start), &error, flushAlong, &written),
              error);
    WrittenIndex& w = writtenIndex();
    std::lock_guard lock(w.mutex);
    w.file = std::move(written); // the file now at the path, as renamed there
    w.stamp = w.file.valid() ? platform::openFileStamp(w.file.get()) : platform::FileStamp{};
    w.path = path;
    w.text = std::move(text);
    // Room for the entries of the next creates, so that they add to the text in place: a text made
    // the document way has none, and the first create after it would move the whole text.
    if (w.text.capacity() - w.text.size() < w.text.size() / 64)
        w.text.reserve(w.text.size() + w.text.size() / 8);
    w.entries = entries;
    w.start = start;
}

// Finds the digits of one counter ("<name><data><value>digits</value>") ahead of the list of index
// elements of the index starting at start; false unless it occurs there once.
bool counterSpan(const std::string& text, const std::string& name, size_t& begin, size_t& end, size_t start)
{
    const std::string open = "<" + name + "><data><value>";
    const size_t list = text.find("<indexs>", start);
    const std::string_view head =
        std::string_view(text).substr(start, list == std::string::npos ? std::string::npos : list - start);
    begin = head.find(open);
    if (begin == std::string::npos || head.find(open, begin + 1) != std::string::npos)
        return false;
    begin += start + open.size();
    end = begin;
    while (end < text.size() && end - begin < 10 && text[end] >= '0' && text[end] <= '9')
        ++end;
    return end > begin && text.compare(end, 8, "</value>") == 0;
}

// The text with both counters replaced; false when the text is not in the expected form.
bool withCounters(std::string& text, int32_t newIndex, int32_t logCount, size_t start = 0)
{
    size_t b1, e1, b2, e2;
    if (!counterSpan(text, "newIndex", b1, e1, start) || !counterSpan(text, "logCount", b2, e2, start))
        return false;
    // Replace the later one first, so the earlier one's offsets stay right.
    const std::string v1 = std::to_string(newIndex), v2 = std::to_string(logCount);
    if (b1 < b2) {
        text.replace(b2, e2 - b2, v2);
        text.replace(b1, e1 - b1, v1);
    } else {
        text.replace(b1, e1 - b1, v1);
        text.replace(b2, e2 - b2, v2);
    }
    return true;
}

bool readCounters(const std::string& text, int32_t& newIndex, int32_t& logCount, size_t start = 0)
{
    size_t b, e;
    if (!counterSpan(text, "newIndex", b, e, start)
        || !parseNumber(std::string_view(text).substr(b, e - b), 10, newIndex))
        return false;
    return counterSpan(text, "logCount", b, e, start)
        && parseNumber(std::string_view(text).substr(b, e - b), 10, logCount);
}

// Where needle first occurs in text, or npos. The index is long and made mostly of '<', where a
// plain search stops at every byte.
size_t findText(const std::string& text, const std::string& needle, size_t from)
{
    const auto found = std::search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(),
                                   std::boyer_moore_horspool_searcher(needle.begin(), needle.end()));
    return found == text.end() ? std::string::npos : static_cast<size_t>(found - text.begin());
}

// The index element text that names an entry (its end, which no cookie can hold).
std::string indexMarker(int32_t id)
{
    return "<idString><data><value>" + hexId(id) + "</value></data></idString></index>";
}

// The count an index with this many elements stores.
int32_t countOf(size_t entries)
{
    check(entries < static_cast<size_t>(INT32_MAX));
    return static_cast<int32_t>(entries);
}

} // namespace

CQeltaLog::CQeltaLog(uint32_t codePage) : m_nCodePage(codePage) {}

std::string CQeltaLog::LogDirectory() { return sendlog::LogDirectory(); }

std::string CQeltaLog::EntryFolder(int32_t id) { return platform::joinPath(LogDirectory(), hexId(id)); }

std::string CQeltaLog::MakeCookie(const std::string& documentName, const platform::LocalTime& date)
{
    return documentName + "-" + FormatSpoolTimeText(date);
}

namespace {

// Sets key's value under parent (the "key/data/value" form), adding the element when it is not there.
void setValue(const INodePtr& parent, const std::string& key, const std::string& stored)
{
    if (INodePtr value = parent->selectSingleNode((key + "/data/value").c_str())) {
        value->setText(DOMString(stored.data(), stored.size()));
        return;
    }
    IDocumentPtr factory = parent->getOwnerDocument();
    INodePtr keyNode = factory->createElement(DOMString(key.data(), key.size()));
    INodePtr data = keyNode->appendChild(factory->createElement("data"));
    data->appendChild(factory->createElement("value"))->setText(DOMString(stored.data(), stored.size()));
    parent->appendChild(keyNode);
}

// The first element in document order at the end of the path of child names below from, as the
// path read as a location path finds it; null when there is none.
INodePtr firstAlong(const INodePtr& from, std::span<const char* const> path)
{
    if (path.empty())
        return from;
    for (INodePtr c = from->getFirstChild(); c; c = c->getNextSibling())
        if (CXMLDOCLIB_Ostrel::isElementNamed(c, path.front()))
            if (INodePtr found = firstAlong(c, path.subspan(1)))
                return found;
    return nullptr;
}

// The entry an index element names: its identifier (hexadecimal, above 0) and cookie; false when
// the element lacks either, which makes the index no index.
bool indexEntryOf(const INodePtr& element, uint32_t codePage, CLogID& id)
{
    static constexpr const char* kCookiePath[] = {"cookie", "data", "value"};
    static constexpr const char* kIdPath[] = {"idString", "data", "value"};
    const INodePtr cookie = firstAlong(element, kCookiePath);
    const INodePtr idString = firstAlong(element, kIdPath);
    if (!cookie || !idString || !parseNumber(DecodeXmlValue(text(idString), 1, codePage), 16, id.m_nID) || id.m_nID <= 0)
        return false;
    id.m_strCookie = DecodeXmlValue(text(cookie), 1, codePage);
    id.m_nCodePage = codePage;
    return true;
}

// Whether a counter's text is a whole number, however large: one beyond what a counter holds is a
// counter at its limit, which fails a change, not the sign of a damaged index.
bool isNumberText(std::string_view t)
{
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t'))
        t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t'))
        t.remove_suffix(1);
    if (!t.empty() && t.front() == '-')
        t.remove_prefix(1);
    return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether an index read as a document has both counters, each a number.
bool hasCounters(const IDocumentPtr& index)
{
    for (const char* counter : {"/system/logIndex/newIndex/data/value", "/system/logIndex/logCount/data/value"}) {
        const INodePtr value = index->selectSingleNode(counter);
        if (!value || !isNumberText(text(value)))
            return false;
    }
    return true;
}

// What GetLogData2 reads of the entry in the folder entry; a step that fails throws. A log data
// file that lacks one of the fields gives it empty (a status of 0): the entry is still the user's.
int readLogData(const std::string& entry, uint32_t codePage, CLogData& out)
{
    IDocumentPtr data = loadExisting(platform::joinPath(entry, "desktop.xml"));
    const char* const logdata[] = {"system", "logdata"};
    check(static_cast<bool>(firstAlong(data, logdata)));
    // Each is "/system/logdata/<part>/<field>/data/value", walked as that path finds it.
    auto value = [&](const char* part, const char* field) {
        const char* const path[] = {"system", "logdata", part, field, "data", "value"};
        const INodePtr found = firstAlong(data, path);
        return found ? DecodeXmlValue(text(found), 1, codePage) : std::string();
    };
    CLogData read;
    read.imagePath = value("info", "imagePath");
    read.documentName = value("info", "documentName");
    read.sentDate = value("info", "sentDate");
    const std::string status = value("info", "status");
    read.status = status.empty() ? 0 : decimal(status);
    read.logImagePath = value("property", "logImagePath");
    out = read;
    return 1;
}

// The text of an index with the given "newIndex" and every entry but the one at skip, in order,
// written as the document way writes it. One index element, made from its template, is filled and
// written for each entry, so the work and the memory follow the text alone. sizeHint: about how
// long the text will be (the index it is made from), so that it is not moved as it grows.
std::string indexTextOf(const std::string& newIndex, const std::vector<CLogID>& entries, uint32_t codePage,
                        size_t skip = std::string::npos, size_t sizeHint = 0)
{
    const size_t count = entries.size() - (skip < entries.size() ? 1 : 0);
    IDocumentPtr index = parse(kIndexTemplate);
    node(index, "/system/logIndex/newIndex/data/value")->setText(DOMString(newIndex.data(), newIndex.size()));
    node(index, "/system/logIndex/logCount/data/value")->setText(std::to_string(countOf(count)).c_str());
    const DOMString whole = index->getXML();
    std::string out(whole.data(), whole.size());
    const size_t end = out.rfind("</indexs>");
    check(end != std::string::npos);
    std::string tail = out.substr(end);
    out.resize(end);
    out.reserve(sizeHint);
    IDocumentPtr entryDoc = parse(kIndexEntryTemplate);
    const INodePtr element = entryDoc->getDocumentElement();
    const INodePtr cookie = node(element, "cookie/data/value"), idString = node(element, "idString/data/value");
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i == skip)
            continue;
        const std::string c = EncodeXmlValue(entries[i].m_strCookie, 1, codePage);
        const std::string h = EncodeXmlValue(hexId(entries[i].m_nID), 1, codePage);
        cookie->setText(DOMString(c.data(), c.size()));
        idString->setText(DOMString(h.data(), h.size()));
        const DOMString one = element->getXML();
        out.append(one.data(), one.size());
    }
    out += tail;
    return out;
}

// The date of a log data file's "sentDate" ("%Y/%m/%d,%H:%M:%S"), with its day of the week; a
// date that does not read so is no date (all zero), which gives a cookie without a date part.
platform::LocalTime sentDateOf(const std::string& sent)
{
    platform::LocalTime t;
    char rest = 0;
    if (std::sscanf(sent.c_str(), "%d/%d/%d,%d:%d:%d%c", &t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second,
                    &rest)
        != 6)
        return {};
    const std::chrono::year_month_day date{std::chrono::year(t.year), std::chrono::month(static_cast<unsigned>(t.month)),
                                           std::chrono::day(static_cast<unsigned>(t.day))};
    if (!date.ok())
        return {};
    t.dayOfWeek = static_cast<int>(std::chrono::weekday(std::chrono::sys_days(date)).c_encoding());
    return t;
}

// The identifiers of the folders named as entries ("%08x", above 0) in the log folder, in order.
std::vector<int32_t> entryFolderIds(const std::string& dir)
{
    std::vector<int32_t> ids;
    for (const std::string& name : platform::listFolders(dir, "????????")) {
        int32_t id = 0;
        if (parseNumber(name, 16, id) && id > 0 && name == hexId(id))
            ids.push_back(id);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Whether an entry folder above the identifier that the index does not list is in the log folder.
// Only the names are read, and a name above it is looked at, so that the check costs little more
// than the listing.
bool entryFolderAbove(const std::string& dir, int32_t last, const std::function<bool(int32_t)>& listed)
{
    bool found = false;
    platform::visitNames(dir, [&](std::string_view name) {
        int32_t id = 0;
        found = name.size() == 8 && parseNumber(name, 16, id) && id > last && name == hexId(id)
            && platform::isDirectory(platform::joinPath(dir, name)) && !listed(id);
        return !found;
    });
    return found;
}

// An index made again from the entry folders: its text and how many entries it lists.
struct RebuiltIndex {
    std::string text;
    size_t entries = 0;
};

// The index of a log whose root.xml is gone, damaged, or older than its entries, made again from its
// entry folders: each folder named as an entry whose log data file reads gets its index element
// back, in the order of the identifiers (the order the entries were made), with the cookie the
// index listed it under, else the one its document name and date give. A folder whose log data file
// does not read as one is renamed "<id>.damaged" (never removed) and said on stderr; one that holds
// no log data file, or whose file cannot be read now, stays as it is, out of the index. An entry the
// index listed whose folder is gone is said on stderr and no longer listed. "newIndex" is the highest
// identifier seen, in the index (listed, or its own "newIndex", lastGiven) or among the folders, read
// or not, so that no identifier is given twice.
RebuiltIndex rebuiltIndexText(const std::string& dir, uint32_t codePage, const std::vector<CLogID>& listed = {},
                              int32_t lastGiven = 0)
{
    std::unordered_map<int32_t, const CLogID*> listedById;
    int32_t highest = std::max(lastGiven, 0);
    for (const CLogID& e : listed) {
        listedById.try_emplace(e.m_nID, &e);
        highest = std::max(highest, e.m_nID);
    }
    std::vector<CLogID> entries;
    const std::vector<int32_t> ids = entryFolderIds(dir);
    if (!ids.empty())
        highest = std::max(highest, ids.back());
    for (const int32_t id : ids) {
        const std::string entry = platform::joinPath(dir, hexId(id));
        if (!platform::isOwnFolder(entry))
            continue; // another user's folder is no entry of this log
        const auto wasListed = listedById.find(id);
        CLogID kept;
        kept.m_nID = id;
        kept.m_nCodePage = codePage;
        try {
            CLogData data;
            readLogData(entry, codePage, data);
            kept.m_strCookie = wasListed != listedById.end() ? wasListed->second->m_strCookie
                                                             : CQeltaLog::MakeCookie(data.documentName, sentDateOf(data.sentDate));
            entries.push_back(std::move(kept));
        } catch (const Failure& failure) {
            const bool damaged = !failure.error;
            if (damaged) {
                const auto aside = platform::moveAside(entry, ".damaged");
                std::fprintf(stderr, "the sending log entry folder %s holds no log data file that reads%s\n",
                             platform::quotedName(entry).c_str(),
                             aside ? (": it was renamed " + *aside).c_str() : " and cannot be renamed");
                if (!aside && wasListed != listedById.end())
                    continue; // listed no more: it cannot be read as an entry
            } else if (wasListed != listedById.end()) {
                // Listed, and not to be read now (no log data file, a read error): it stays listed.
                kept.m_strCookie = wasListed->second->m_strCookie;
                entries.push_back(std::move(kept));
            }
        } catch (...) {
            // The XML library failed: the folder stays as it is, out of the index.
        }
    }
    for (const auto& [id, e] : listedById)
        if (!std::binary_search(ids.begin(), ids.end(), id))
            std::fprintf(stderr, "the sending log index listed the entry %s, whose folder is not in %s: it is listed no more\n",
                         hexId(id).c_str(), platform::quotedName(dir).c_str());
    const size_t count = entries.size();
    return {indexTextOf(std::to_string(highest), entries, codePage), count};
}

// Says on stderr that the index is made again from the entry folders, as it does not list them all
// or would give an identifier again.
void sayIndexIsOlder(const std::string& rootPath)
{
    std::fprintf(stderr, "the sending log index %s is older than its entry folders: it is made again from them\n",
                 platform::quotedName(rootPath).c_str());
}

// Moves a root.xml that reads but does not read as an index aside, to root.xml.damaged (".damaged.1"
// and on when that is taken), for an index made again from the entry folders to take its place;
// what the operation tells, also said on stderr. Throws when it cannot be moved.
std::string setDamagedIndexAside(const std::string& rootPath)
{
    std::error_code error;
    const auto aside = platform::moveAside(rootPath, ".damaged", &error);
    checkCall(aside.has_value(), error);
    const std::string note = "the sending log index " + platform::quotedName(rootPath)
        + " does not read as an index: it was renamed " + *aside + " and made again from the entry folders";
    std::fprintf(stderr, "%s\n", note.c_str());
    return note;
}

// The index as a create reads and changes it: the text this process wrote last, edited directly,
// or the file read as a document; made again from the entry folders when it is gone, does not read
// as an index (it is moved aside first), or is older than they are.
class IndexForCreate {
public:
    explicit IndexForCreate(std::string rootPath) : rootPath_(std::move(rootPath)) {}

    void load(const std::string& dir, uint32_t codePage)
    {
        // The text a remove left may start further on (see RemoveFromKnownIndex): it is used where
        // it starts, and moved down only once what lies before it is most of the text.
        fromText_ = knownIndexText(rootPath_, known_, entries_, &start_);
        if (fromText_ && start_ > known_.size() / 2) {
            known_.erase(0, start_);
            start_ = 0;
        }
        fromText_ = fromText_ && readCounters(known_, last_, stored_, start_)
            && known_.rfind("</indexs>") != std::string::npos; // near the end
        if (fromText_)
            return;
        start_ = 0;
        std::string textOfFile;
        std::error_code error;
        const auto status = platform::readFile(rootPath_, textOfFile, kMaxLogFile, &error);
        if (status == platform::ReadStatus::NotFound)
            return rebuildFromFolders(dir, codePage);
        checkCall(status == platform::ReadStatus::Ok, error);
        try {
            index_ = parse(textOfFile);
        } catch (const Failure&) {
            index_ = nullptr;
        }
        if (!index_ || !hasCounters(index_) || !listed(codePage)) {
            note_ = setDamagedIndexAside(rootPath_);
            index_ = nullptr;
            listed_.clear();
            return rebuildFromFolders(dir, codePage);
        }
        readDocument();
        // A "newIndex" behind an identifier the index lists would give that identifier again.
        if (std::any_of(listed_.begin(), listed_.end(), [&](const CLogID& e) { return e.m_nID > last_; })) {
            sayIndexIsOlder(rootPath_);
            rebuildFromFolders(dir, codePage);
        }
    }

    /// Takes the index made from the entry folders, and from the entries the index read lists, in
    /// place of the one read.
    void rebuildFromFolders(const std::string& dir, uint32_t codePage)
    {
        if (fromText_) { // the text this process wrote is read as a document for its entries
            index_ = parse(known_.substr(start_));
            check(listed(codePage));
            last_ = decimal(text(node(index_, "/system/logIndex/newIndex/data/value")));
        }
        index_ = parse(rebuiltIndexText(dir, codePage, listed_, index_ ? last_ : 0).text);
        known_.clear();
        start_ = 0;
        fromText_ = false;
        rebuilt_ = true;
        readDocument();
    }

    bool fromText() const { return fromText_; }
    bool rebuilt() const { return rebuilt_; }
    /// What the create tells beside its work (a damaged index moved aside), or empty.
    const std::string& note() const { return note_; }
    /// "newIndex": the last identifier given.
    int32_t last() const { return last_; }
    /// The index elements.
    size_t entries() const { return entries_; }

    /// Where the index starts in the text textWith gives.
    size_t start() const { return start_; }

    bool lists(int32_t id) const
    {
        // What lies before the start is left over from a remove: the last mention is the one that counts.
        const auto mentioned = [&] {
            const size_t at = known_.rfind(indexMarker(id));
            return at != std::string::npos && at >= start_;
        };
        return fromText_ ? mentioned()
                         : static_cast<bool>(index_->selectSingleNode(
                               ("/system/logIndex/indexs/index[idString/data/value='" + hexId(id) + "']").c_str()));
    }

    /// The index text with "newIndex" raised to id, and with the new entry's element when there is one.
    std::string textWith(int32_t id, const std::string& element)
    {
        const int32_t count = countOf(element.empty() ? entries_ : entries_ + 1);
        if (fromText_) {
            check(withCounters(known_, id, count, start_));
            known_.insert(known_.rfind("</indexs>"), element);
            return std::move(known_);
        }
        newIndexNode_->setText(std::to_string(id).c_str());
        logCountNode_->setText(std::to_string(count).c_str());
        if (!element.empty()) {
            IDocumentPtr entryDoc = parse(element);
            node(index_, "/system/logIndex/indexs")->appendChild(entryDoc->getDocumentElement());
        }
        const DOMString written = index_->getXML();
        return std::string(written.data(), written.size());
    }

private:
    /// Reads the entries the index document lists into listed_; false when an index element lacks
    /// its identifier or cookie (no index).
    bool listed(uint32_t codePage)
    {
        listed_.clear();
        INodeListPtr elements = index_->selectNodes("/system/logIndex/indexs/index");
        for (int32_t i = 0; i < elements->getLength(); ++i) {
            CLogID id;
            if (!indexEntryOf(elements->item(i), codePage, id))
                return false;
            listed_.push_back(std::move(id));
        }
        return true;
    }

    void readDocument()
    {
        newIndexNode_ = node(index_, "/system/logIndex/newIndex/data/value");
        logCountNode_ = node(index_, "/system/logIndex/logCount/data/value");
        last_ = decimal(text(newIndexNode_));
        decimal(text(logCountNode_)); // must read as a number, though it is written anew
        entries_ = static_cast<size_t>(index_->selectNodes("/system/logIndex/indexs/index")->getLength());
    }

    std::string rootPath_;
    bool fromText_ = false, rebuilt_ = false;
    std::string known_, note_;
    std::vector<CLogID> listed_;
    IDocumentPtr index_;
    INodePtr newIndexNode_, logCountNode_;
    int32_t last_ = 0, stored_ = 0;
    size_t entries_ = 0, start_ = 0;
};

// Whether the folder at the next identifier is what a create killed before its index write leaves:
// only the files a create writes first, with a log data file that is missing, cut short, or holds
// an entry as a create makes it (status 0, no destination). A recorded job always has a destination,
// so any other folder there is an entry that the index does not list.
bool isUnfinishedCreate(const std::string& entry, uint32_t codePage)
{
    if (!platform::isOwnFolder(entry))
        return false;
    for (const auto& name : platform::listFiles(entry, "*"))
        if (!isTemporaryName(name) && name != "desktop.xml" && name != "job_image.tif")
            return false;
    try {
        IDocumentPtr data;
        if (::load(platform::joinPath(entry, "desktop.xml"), data) == Load::Missing)
            return true;
        const INodePtr status = data->selectSingleNode("/system/logdata/info/status/data/value");
        return status && decimal(DecodeXmlValue(text(status), 1, codePage)) == 0
            && data->selectNodes("/system/logdata/destinations/destination")->getLength() == 0;
    } catch (...) {
        return true; // a file cut short
    }
}

// Moves an entry folder out of the entries' names, to its name + ".unfinished" (".unfinished.1" and
// on when that is taken), where it stays for the user to look at.
void moveAside(const std::string& dir, const std::string& name)
{
    platform::moveAside(platform::joinPath(dir, name), ".unfinished");
}

// What writers killed mid-write left, and an index older than its entry folders, before a create
// chooses its identifier. Temporary files of the index and of the newest entry go. A folder at the
// next identifier that a killed create left is moved aside, and the identifier is given again. Any
// other entry folder above the index's newest identifier means the index is older than its entries
// (one put back from a copy): it is made again from the folders, as a lost index is, so that every
// entry is listed and no identifier of a folder that is there is given again. Looking for the
// index's temporary files and for entry folders lists the whole log folder, so that is done when
// the index is not the one this process wrote last: after another writer, and in every process that
// starts writing; the index this process wrote last can only be behind the next folder.
void sweepBeforeCreate(IndexForCreate& index, const std::string& dir, uint32_t codePage)
{
    if (!index.fromText())
        platform::removeStaleTemporaries(platform::joinPath(dir, "root.xml"));
    const int32_t last = index.last();
    const std::string newest = platform::joinPath(dir, hexId(last));
    if (last > 0 && index.lists(last))
        sweepEntryTemporaries(newest);
    const int32_t next = nextCounter(last);
    const std::string nextFolder = platform::joinPath(dir, hexId(next));
    bool nextThere = platform::pathExists(nextFolder); // nothing, as a rule: looked at once then
    if (nextThere && platform::isDirectory(nextFolder) && !index.lists(next) && isUnfinishedCreate(nextFolder, codePage)) {
        moveAside(dir, hexId(next));
        nextThere = platform::pathExists(nextFolder);
    }
    // Only a folder the index does not list makes it stale (one whose "newIndex" is behind an entry
    // it lists was made again as it was read).
    const bool stale = index.fromText()
        ? nextThere && !index.lists(next)
        : entryFolderAbove(dir, last, [&](int32_t id) { return index.lists(id); });
    if (stale) {
        sayIndexIsOlder(platform::joinPath(dir, "root.xml"));
        index.rebuildFromFolders(dir, codePage);
    }
}

// Makes the folder of a new entry at the first identifier from id on whose name is free, and sets id
// to it: a name that is taken (a folder that is not the store's own, or an entry the index does not
// list) is never taken over. When no folder can be made the create fails, once the index has kept
// the identifiers passed over.
std::string makeEntryFolder(const std::string& dir, IndexForCreate& index, int32_t& id)
{
    std::string entry = platform::joinPath(dir, hexId(id));
    std::error_code made;
    for (int passed = 0; !platform::createFolder(entry, &made); ++passed) {
        if (made != std::errc::file_exists || passed == kMaxPassedOver) {
            saveIndexText(platform::joinPath(dir, "root.xml"), index.textWith(id, ""), index.entries(), {},
                          index.start());
            checkCall(false, made);
        }
        id = nextCounter(id);
        entry = platform::joinPath(dir, hexId(id));
    }
    return entry;
}

// Runs one operation: a failed step anywhere in it (or an exception of the XML library) gives 0.
template <typename Operation>
CLogResult guarded(Operation operation)
{
    try {
        return operation();
    } catch (const Failure& failure) {
        return CLogResult(0, failure.error);
    } catch (const std::exception&) {
        return 0;
    }
}

// An operation that cannot start: its log folder is not known or its lock cannot be had; 0.
CLogResult notStarted(const platform::FileLock* lock = nullptr)
{
    if (lock && lock->busy())
        return CLogResult::Busy();
    return CLogResult(0, lock ? lock->error() : std::error_code());
}
} // namespace

CLogResult CQeltaLog::CreateLogData2(const std::string& imagePath, const std::string& documentName,
                              const platform::LocalTime& date, int32_t& newId)
{
    newId = 0;
    const std::string dir = LogDirectory();
    if (dir.empty())
        return notStarted();
    const platform::PrivateCheckScope checks(dir);
    const std::string rootPath = platform::joinPath(dir, "root.xml");
    platform::FileLock lock(rootPath, kLockPatience);
    if (!lock.locked())
        return notStarted(&lock);
    std::string entry, note;
    CLogResult made = guarded([&] {
        // A new identifier: one above the last given, which the index keeps raised, so identifiers
        // of indexed entries are never reused. The count is the number of index elements.
        IndexForCreate index(rootPath);
        try {
            index.load(dir, m_nCodePage);
        } catch (...) {
            note = index.note();
            throw;
        }
        note = index.note();
        if (!index.rebuilt())
            sweepBeforeCreate(index, dir, m_nCodePage);
        countOf(index.entries() + 1);
        int32_t id = nextCounter(index.last());
        entry = makeEntryFolder(dir, index, id);
        try {
            const std::string image = platform::joinPath(entry, "job_image.tif");
            copyInto(imagePath, image);
            IDocumentPtr data = parse(kLogDataTemplate);
            INodePtr info = node(data, "/system/logdata/info");
            char sent[64];
            std::snprintf(sent, sizeof sent, "%04d/%02d/%02d,%02d:%02d:%02d", date.year, date.month, date.day, date.hour,
                          date.minute, date.second);
            setValue(info, "imagePath", EncodeXmlValue(image, 1, m_nCodePage));
            setValue(info, "documentName", EncodeXmlValue(documentName, 1, m_nCodePage));
            setValue(info, "sentDate", EncodeXmlValue(sent, 1, m_nCodePage));
            setValue(info, "status", EncodeXmlValue("0", 1, m_nCodePage));
            // The entry's file goes straight into its new folder: nobody reads the folder before the
            // index names it, and one that a killed writer left is moved aside (sweepBeforeCreate).
            // The file, its folder and the log folder (which holds the new folder's name) are
            // flushed together with the new index, and only then does the index take root.xml's place.
            const DOMString dataText = data->getXML();
            check(!dataText.empty());
            std::error_code error;
            const platform::FileDescriptor dataFile =
                platform::createFileForWriting(platform::joinPath(entry, "desktop.xml"), &error);
            checkCall(dataFile.valid(), error);
            if (!platform::writeAll(dataFile.get(), std::string_view(dataText.data(), dataText.size())))
                checkCall(false, std::error_code(errno, std::generic_category()));
            const platform::FileDescriptor entryFolder = platform::openFolder(entry, &error);
            checkCall(entryFolder.valid(), error);
            const platform::FileDescriptor logFolder = platform::openFolder(dir, &error);
            checkCall(logFolder.valid(), error);

            IDocumentPtr entryDoc = parse(kIndexEntryTemplate);
            INodePtr element = entryDoc->getDocumentElement();
            setValue(element, "cookie", EncodeXmlValue(MakeCookie(documentName, date), 1, m_nCodePage));
            setValue(element, "idString", EncodeXmlValue(hexId(id), 1, m_nCodePage));
            const DOMString elementText = element->getXML();
            // One write of the index makes the entry: before it the entry does not exist.
            const int flushAlong[] = {dataFile.get(), entryFolder.get(), logFolder.get()};
            const size_t entries = index.entries() + 1;
            saveIndexText(rootPath, index.textWith(id, std::string(elementText.data(), elementText.size())), entries,
                          flushAlong, index.start());
        } catch (...) {
            removeEntryFolder(entry); // no folder without its index entry; the count never counted it
            throw;
        }
        newId = id;
        return 1;
    });
    return note.empty() ? made : made.WithNote(note);
}

namespace {
// Sets a property of an entry; the caller holds the log's lock.
void setProperty(const std::string& entry, const std::string& name, const std::string& value, uint32_t codePage)
{
    const std::string path = platform::joinPath(entry, "desktop.xml");
    IDocumentPtr data = loadExisting(path);
    setValue(node(data, "/system/logdata/property"), name, EncodeXmlValue(value, 1, codePage));
    save(data, path);
}

// Runs a change of one entry's folder under the log's lock, once what killed writers left in the
// folder is swept; 0 when the lock cannot be had or a step fails.
template <typename Change>
CLogResult changeEntry(int32_t id, Change change)
{
    const std::string dir = CQeltaLog::LogDirectory();
    const platform::PrivateCheckScope checks(dir);
    platform::FileLock lock(platform::joinPath(dir, "root.xml"), kLockPatience);
    if (!lock.locked())
        return notStarted(&lock);
    const std::string entry = platform::joinPath(dir, hexId(id));
    return guarded([&] {
        sweepEntryTemporaries(entry);
        change(entry);
        return 1;
    });
}
} // namespace

CLogResult CQeltaLog::AddLogProperty2(int32_t id, const std::string& name, const std::string& value)
{
    if (!IsStoredKeyName(name))
        return 0;
    return changeEntry(id, [&](const std::string& entry) { setProperty(entry, name, value, m_nCodePage); });
}

CLogResult CQeltaLog::AddLogPropertyWithData2(int32_t id, const std::string& name, const std::string& fileName,
                                       const std::string& sourcePath)
{
    // The entry's own log files are never replaced by property data.
    if (!IsStoredKeyName(name) || !isPlainFileName(fileName) || fileName == "desktop.xml" || fileName == "#desktop.xml")
        return 0;
    return changeEntry(id, [&](const std::string& entry) {
        check(platform::isDirectory(entry));
        const std::string copy = platform::joinPath(entry, fileName);
        copyInto(sourcePath, copy);
        setProperty(entry, name, copy, m_nCodePage);
    });
}

CLogResult CQeltaLog::AddLogDestination2(int32_t id, const std::string& field, const std::string& value)
{
    if (!IsStoredKeyName(field))
        return 0;
    return changeEntry(id, [&](const std::string& entry) {
        check(platform::isDirectory(entry));
        const std::string path = platform::joinPath(entry, "#desktop.xml");
        IDocumentPtr work;
        if (load(path, work) == Load::Missing)
            work = parse(kDestinationTemplate);
        setValue(node(work, "/destination"), field, EncodeXmlValue(value, 1, m_nCodePage));
        save(work, path);
    });
}

CLogResult CQeltaLog::FlushLogDestination2(int32_t id)
{
    return changeEntry(id, [&](const std::string& entry) {
        const std::string workPath = platform::joinPath(entry, "#desktop.xml");
        const std::string dataPath = platform::joinPath(entry, "desktop.xml");
        IDocumentPtr work = loadExisting(workPath);
        IDocumentPtr data = loadExisting(dataPath);
        INodePtr destinations = node(data, "/system/logdata/destinations");
        destinations->appendChild(work->getDocumentElement());
        INodePtr count = node(data, "/system/logdata/destinations/memoryBoxCount/data/value");
        const int32_t n = nextCounter(decimal(DecodeXmlValue(text(count), 1, m_nCodePage)));
        count->setText(EncodeXmlValue(std::to_string(n), 1, m_nCodePage).c_str());
        save(data, dataPath);
        platform::removeFile(workPath);
    });
}

int CQeltaLog::FlushLogData2(int32_t id)
{
    PostLogEvent(LogDirectory(), 1, id);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return 1;
}

CLogResult CQeltaLog::GetLogData2(int32_t id, CLogData& out)
{
    return guarded([&] { return readLogData(EntryFolder(id), m_nCodePage, out); });
}

CLogResult CQeltaLog::GetLogProperty2(int32_t id, const std::string& name, std::string& value)
{
    if (!IsStoredKeyName(name))
        return 0;
    return guarded([&] {
        const std::string path = platform::joinPath(EntryFolder(id), "desktop.xml");
        IDocumentPtr data = loadExisting(path);
        INodePtr property = node(data, "/system/logdata/property");
        value = DecodeXmlValue(text(node(property, name + "/data/value")), 1, m_nCodePage);
        return 1;
    });
}

CLogResult CQeltaLog::GetDestination2(int32_t id, int32_t index, const std::string& field, std::string& value)
{
    if (!IsStoredKeyName(field))
        return 0;
    return guarded([&] {
        const std::string path = platform::joinPath(EntryFolder(id), "desktop.xml");
        IDocumentPtr data = loadExisting(path);
        INodeListPtr list = node(data, "/system/logdata/destinations")->selectNodes("destination");
        check(index >= 0 && index < list->getLength());
        value = DecodeXmlValue(text(node(list->item(index), field + "/data/value")), 1, m_nCodePage);
        return 1;
    });
}

CLogResult CQeltaLog::ChangeLogStatus2(int32_t id, int32_t status)
{
    const CLogResult changed = changeEntry(id, [&](const std::string& entry) {
        const std::string path = platform::joinPath(entry, "desktop.xml");
        IDocumentPtr data = loadExisting(path);
        node(data, "/system/logdata/info/status/data/value")
            ->setText(EncodeXmlValue(std::to_string(status), 1, m_nCodePage).c_str());
        save(data, path);
    });
    if (!changed)
        return changed;
    PostLogEvent(LogDirectory(), 4, id);
    return 1;
}

namespace {

// The index as last parsed in this process. The parsed file is kept open, so its inode cannot be
// reused: a path whose stamp still matches holds exactly the file parsed (the store never changes
// root.xml in place; it renames a new file over it).
struct ParsedIndex {
    std::mutex mutex;
    std::string path;
    uint32_t codePage = 0;
    platform::FileDescriptor file;
    platform::FileStamp stamp;
    std::vector<CLogID> entries;
    /// Each cookie in UTF-8 with ASCII letters folded, to the newest entry that has it; made when
    /// first asked for, as only a search needs it (empty while the entries are not).
    std::unordered_map<std::string, int32_t> newestByCookie;
    /// The text of "newIndex" (only a change needs it), and its value (INT32_MAX for one beyond).
    std::string newIndex;
    int32_t last = 0;
    int32_t highestListed = 0; ///< the highest identifier listed (0 for none)
    size_t fileBytes = 0; ///< the size of the file read
};

ParsedIndex& parsedIndex()
{
    static ParsedIndex cache;
    return cache;
}

} // namespace

namespace {

using CXMLDOCLIB_Ostrel::isElementNamed;

// Reads the index elements of root.xml ("/system/logIndex/indexs/index") as the parse hands them
// over, one at a time, so that the index never stands as a tree: what is kept of an entry is its
// cookie and identifier alone.
class IndexReader final : public CXMLDOCLIB_Ostrel::IListTextSink {
public:
    explicit IndexReader(uint32_t codePage) : codePage_(codePage) {}

    bool isList(const INodePtr& element, int32_t&) override
    {
        if (!isElementNamed(element, "indexs"))
            return false;
        const INodePtr logIndex = element->getParentNode();
        const INodePtr system = logIndex ? logIndex->getParentNode() : nullptr;
        const INodePtr top = system ? system->getParentNode() : nullptr;
        return isElementNamed(logIndex, "logIndex") && isElementNamed(system, "system") && top
            && top->getNodeType() == DOCUMENT_NODE;
    }

    void child(const INodePtr&, std::string_view, size_t, const INodePtr& element) override
    {
        if (!ok || !isElementNamed(element, "index"))
            return; // other elements of the list are no entries
        CLogID id;
        if (!indexEntryOf(element, codePage_, id)) {
            ok = false; // not an index
            return;
        }
        entries.push_back(std::move(id));
    }

    void tail(const INodePtr&, std::string_view) override {}

    bool ok = true;
    std::vector<CLogID> entries;

private:
    uint32_t codePage_;
};

// What reading root.xml found: an index; no file; a file that cannot be read (why in error) or
// is no regular file, or an index whose counter is beyond what it holds; a regular file that reads
// but does not read as an index.
enum class IndexRead { Ok, Missing, Failed, Damaged };

// Brings the cache up to date with root.xml; call with its mutex held. fresh (when given) tells
// whether the file was read now rather than known from before.
IndexRead refreshIndex(ParsedIndex& cache, const std::string& path, uint32_t codePage, bool* fresh = nullptr,
                       std::error_code* error = nullptr)
{
    if (fresh)
        *fresh = false;
    if (cache.file.valid() && cache.path == path && cache.codePage == codePage && platform::fileStamp(path) == cache.stamp)
        return IndexRead::Ok;
    if (fresh)
        *fresh = true;
    // What was read of another file is of no use any more: it goes before the new file is read, so
    // that the two are never held at once.
    cache.file.reset();
    cache.entries = {};
    cache.newestByCookie = {};
    std::error_code opened;
    platform::FileDescriptor file(platform::openRegularFile(path, O_RDONLY, &opened));
    if (error)
        *error = opened;
    if (!file.valid())
        return opened == std::errc::no_such_file_or_directory ? IndexRead::Missing : IndexRead::Failed;
    try {
        std::string textOfFile;
        platform::FileStamp stamp;
        std::error_code readError;
        if (platform::readOpenFile(file.get(), textOfFile, kMaxLogFile, &readError, &stamp) != platform::ReadStatus::Ok) {
            if (error)
                *error = readError;
            return IndexRead::Failed;
        }
        IndexReader reader(codePage);
        INodePtr root;
        try {
            root = CXMLDOCLIB_Ostrel::loadWithListText(textOfFile, reader);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (...) {
            return IndexRead::Damaged; // a text that does not parse
        }
        const size_t fileBytes = textOfFile.size();
        std::string().swap(textOfFile); // what is needed of it has been taken
        if (!reader.ok || !root)
            return IndexRead::Damaged;
        IDocumentPtr index(createDocument());
        check(static_cast<bool>(index));
        index->appendChild(root);
        if (!hasCounters(index))
            return IndexRead::Damaged;
        decimal(text(node(index, "/system/logIndex/logCount/data/value"))); // counted from the elements
        const std::string newIndex = text(node(index, "/system/logIndex/newIndex/data/value"));
        int32_t last = INT32_MAX;
        parseNumber(newIndex, 10, last);
        reader.entries.shrink_to_fit();
        cache.file = std::move(file);
        cache.path = path;
        cache.codePage = codePage;
        cache.stamp = stamp;
        cache.fileBytes = fileBytes;
        cache.entries = std::move(reader.entries);
        cache.newIndex = newIndex;
        cache.last = last;
        cache.highestListed = 0;
        for (const CLogID& e : cache.entries)
            cache.highestListed = std::max(cache.highestListed, e.m_nID);
        return IndexRead::Ok;
    } catch (...) {
        return IndexRead::Failed;
    }
}

// Whether the index in the cache must be made again: it lists an identifier above its "newIndex",
// or entry folders it does not list lie above that (it is older than they are, put back from a
// copy, say). The log folder is looked through when the index was read now; while it is the one
// read before, only the folder at the next identifier is looked at, where a create puts its entry.
bool needsRebuild(const ParsedIndex& cache, const std::string& dir, bool fresh)
{
    if (cache.highestListed > cache.last)
        return true;
    if (cache.last == INT32_MAX)
        return false;
    const auto listed = [&](int32_t id) {
        return std::any_of(cache.entries.begin(), cache.entries.end(), [id](const CLogID& e) { return e.m_nID == id; });
    };
    if (fresh)
        return entryFolderAbove(dir, cache.last, listed);
    const int32_t next = cache.last + 1;
    return platform::isDirectory(platform::joinPath(dir, hexId(next))) && !listed(next);
}

// Under the log's lock: root.xml made an index that lists every entry of the log folder. One that
// reads but does not read as an index is moved aside (note tells so) and made again from the entry
// folders, as a lost one with entry folders is; one older than its entry folders, or whose
// "newIndex" is behind an entry it lists, is made again from them and from its entries. What a
// create killed before its index write left at the next identifier is moved aside first. Throws
// when root.xml cannot be read (with the system's error) or written.
void repairIndex(const std::string& dir, uint32_t codePage, std::string& note)
{
    const std::string rootPath = platform::joinPath(dir, "root.xml");
    std::vector<CLogID> listed;
    int32_t last = 0;
    {
        ParsedIndex& cache = parsedIndex();
        std::lock_guard lock(cache.mutex);
        bool fresh = false;
        std::error_code error;
        switch (refreshIndex(cache, rootPath, codePage, &fresh, &error)) {
        case IndexRead::Failed:
            throw Failure{error};
        case IndexRead::Missing:
            if (!entryFolderAbove(dir, 0, [](int32_t) { return false; }))
                return;
            break;
        case IndexRead::Damaged:
            note = setDamagedIndexAside(rootPath);
            break;
        case IndexRead::Ok: {
            const int32_t next = cache.last == INT32_MAX ? 0 : cache.last + 1;
            const std::string nextFolder = platform::joinPath(dir, hexId(next));
            const auto listedHere = [&](int32_t id) {
                return std::any_of(cache.entries.begin(), cache.entries.end(), [id](const CLogID& e) { return e.m_nID == id; });
            };
            if (next > 0 && platform::isDirectory(nextFolder) && !listedHere(next) && isUnfinishedCreate(nextFolder, codePage))
                moveAside(dir, hexId(next));
            if (!needsRebuild(cache, dir, true))
                return;
            sayIndexIsOlder(rootPath);
            listed = cache.entries;
            last = cache.last;
            break;
        }
        }
    }
    platform::removeStaleTemporaries(rootPath);
    RebuiltIndex rebuilt = rebuiltIndexText(dir, codePage, listed, last);
    saveIndexText(rootPath, std::move(rebuilt.text), rebuilt.entries);
}

// Answers a question of the index (count, position, search): answer is called with the cache, up to
// date with root.xml and holding its mutex, or with null when there is no index to answer from. An
// index that must be made again first (damaged, older than its entry folders, or lost while entry
// folders are there) is, under the log's lock, before the answer; while that lock stays with
// another program, or the index cannot be made, the index as read answers.
template <typename Answer>
auto answerFromIndex(uint32_t codePage, Answer answer)
{
    const std::string dir = CQeltaLog::LogDirectory();
    const std::string rootPath = platform::joinPath(dir, "root.xml");
    ParsedIndex& cache = parsedIndex();
    {
        std::lock_guard lock(cache.mutex);
        bool fresh = false;
        const IndexRead read = refreshIndex(cache, rootPath, codePage, &fresh);
        if ((read == IndexRead::Ok && !needsRebuild(cache, dir, fresh)) || read == IndexRead::Failed
            || (read == IndexRead::Missing && !entryFolderAbove(dir, 0, [](int32_t) { return false; })))
            return answer(read == IndexRead::Ok ? &cache : nullptr);
    }
    {
        // The cache's mutex is never held while the log's lock is waited for: a change holds that
        // lock and then takes the mutex.
        const platform::PrivateCheckScope checks(dir);
        const platform::FileLock lock(rootPath, kLockPatience);
        std::string note;
        if (lock.locked())
            guarded([&] {
                repairIndex(dir, codePage, note);
                return 1;
            });
    }
    std::lock_guard lock(cache.mutex);
    return answer(refreshIndex(cache, rootPath, codePage) == IndexRead::Ok ? &cache : nullptr);
}

} // namespace

int32_t CQeltaLog::GetLogCount2()
{
    // The entries listed are the count, so a count can never name a position that has no entry.
    return answerFromIndex(m_nCodePage, [](const ParsedIndex* index) -> int32_t {
        return index ? static_cast<int32_t>(std::min<size_t>(index->entries.size(), INT32_MAX)) : -1;
    });
}

int32_t CQeltaLog::GetLogIdAt(int32_t position)
{
    // Positions follow the index as it is now: read again whenever root.xml changed.
    return answerFromIndex(m_nCodePage, [&](const ParsedIndex* index) -> int32_t {
        if (!index || position < 0 || static_cast<size_t>(position) >= index->entries.size())
            return 0;
        return index->entries[static_cast<size_t>(position)].m_nID;
    });
}

int CQeltaLog::FindLogId2(const std::string& cookie, int32_t& id)
{
    return answerFromIndex(m_nCodePage, [&](ParsedIndex* index) -> int {
        if (!index)
            return 0;
        // The newest entry wins: a job sent again is logged again under the same cookie. Case is
        // folded on the UTF-8 form, where no byte of a double-byte character can pass for an ASCII letter.
        if (index->newestByCookie.empty())
            for (const CLogID& e : index->entries)
                index->newestByCookie[platform::asciiLower(EncodeXmlValue(e.m_strCookie, 0, m_nCodePage))] = e.m_nID;
        const auto found = index->newestByCookie.find(platform::asciiLower(EncodeXmlValue(cookie, 0, m_nCodePage)));
        if (found == index->newestByCookie.end())
            return 0;
        id = found->second;
        return 1;
    });
}

CLogResult CQeltaLog::RemoveLogData2(int32_t id)
{
    const std::string dir = LogDirectory();
    const platform::PrivateCheckScope checks(dir);
    const std::string rootPath = platform::joinPath(dir, "root.xml");
    const std::string entry = platform::joinPath(dir, hexId(id));
    std::string note;
    {
        platform::FileLock lock(rootPath, kLockPatience);
        if (!lock.locked())
            return notStarted(&lock);
        CLogData data;
        if (const CLogResult read = guarded([&] { return readLogData(entry, m_nCodePage, data); }); !read)
            return read;
        if (!RemoveFromKnownIndex(rootPath, id)) {
            CLogResult removed = guarded([&] {
                repairIndex(dir, m_nCodePage, note);
                return RemoveFromIndexDocument(dir, id) ? 1 : 0;
            });
            if (!note.empty())
                removed.WithNote(note);
            if (!removed)
                return removed;
        }
        // The entry's folder goes whole; files outside it stay, whatever paths the entry names.
        removeEntryFolder(entry);
    }
    PostLogEvent(dir, 2, id);
    return CLogResult(1).WithNote(note);
}

bool CQeltaLog::RemoveFromKnownIndex(const std::string& rootPath, int32_t id)
{
    std::string known;
    size_t entries = 0, begin = 0;
    int32_t newIndex = 0, count = 0;
    if (!knownIndexText(rootPath, known, entries, &begin) || entries == 0 || !readCounters(known, newIndex, count, begin))
        return false;
    // An entry folder at the next identifier that this text does not know (one put back from a
    // copy): the index goes the document way, which lists it.
    if (newIndex < INT32_MAX && platform::isDirectory(platform::joinPath(platform::parentPath(rootPath), hexId(newIndex + 1))))
        return false;
    const std::string marker = indexMarker(id);
    // The first element that names the entry goes, as on the document way.
    const size_t at = findText(known, marker, begin);
    if (at == std::string::npos)
        return false;
    const size_t start = known.rfind("<index>", at), end = at + marker.size();
    if (start == std::string::npos || start < begin)
        return false;
    // The shorter side of the text moves over the element: the index before it moves up (the index
    // then starts further on), or the index after it moves down.
    if (start - begin < known.size() - end) {
        std::copy_backward(known.begin() + static_cast<std::ptrdiff_t>(begin),
                           known.begin() + static_cast<std::ptrdiff_t>(start),
                           known.begin() + static_cast<std::ptrdiff_t>(end));
        begin += end - start;
    } else {
        known.erase(start, end - start);
    }
    if (!withCounters(known, newIndex, static_cast<int32_t>(entries - 1), begin))
        return false;
    try {
        saveIndexText(rootPath, std::move(known), entries - 1, {}, begin);
    } catch (...) {
        return false;
    }
    m_index.m_entries.clear();
    m_index.m_bLoaded = 0; // read again when next asked
    return true;
}

bool CQeltaLog::RemoveFromIndexDocument(const std::string& dir, int32_t id)
{
    const std::string rootPath = platform::joinPath(dir, "root.xml");
    m_index.m_entries.clear();
    m_index.m_bLoaded = 0; // read again when next asked
    ParsedIndex& cache = parsedIndex();
    std::lock_guard lock(cache.mutex);
    if (refreshIndex(cache, rootPath, m_nCodePage) != IndexRead::Ok)
        return false;
    const auto found = std::find_if(cache.entries.begin(), cache.entries.end(),
                                    [&](const CLogID& e) { return e.m_nID == id; });
    if (found == cache.entries.end())
        return false;
    // A step that fails throws, with the system's error where it has one.
    decimal(cache.newIndex);
    const size_t at = static_cast<size_t>(found - cache.entries.begin());
    std::string written = indexTextOf(cache.newIndex, cache.entries, m_nCodePage, at, cache.fileBytes);
    saveIndexText(rootPath, std::move(written), cache.entries.size() - 1);
    return true;
}

int CQeltaLog::RegisterCallback2(uint32_t window, uint32_t message, uint32_t mask)
{
    return RegisterCallback(LogDirectory(), window, message, mask) ? 1 : 0;
}

int CQeltaLog::UnregisterCallback2(uint32_t window) { return UnregisterCallback(LogDirectory(), window) ? 1 : 0; }
