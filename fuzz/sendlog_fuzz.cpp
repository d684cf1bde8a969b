// Sending-log files from anywhere: root.xml, an entry's desktop.xml and its destination work file
// (the three parts of an input, split at lines "@@") go through open, count, position, find,
// create and the destination flush. Nothing may crash, and a create that succeeds must be counted
// and found beside every entry listed before it, under an identifier no other entry has.
#include "platform/files.h"
#include "sendlog/log_store.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A state root of this process for the log to live in, removed at exit.
struct StateRoot {
    std::string path;
    StateRoot()
    {
        const char* folder = std::getenv("TMPDIR");
        path = std::string(folder && *folder ? folder : "/tmp") + "/qelta-sendlog-fuzz-XXXXXX";
        if (!::mkdtemp(path.data()))
            std::abort();
        ::setenv("QELTA_ROOT", path.c_str(), 1);
    }
    ~StateRoot()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

std::vector<std::string_view> parts(std::string_view input)
{
    std::vector<std::string_view> out;
    for (size_t at; out.size() < 2 && (at = input.find("\n@@\n")) != std::string_view::npos;) {
        out.push_back(input.substr(0, at));
        input.remove_prefix(at + 4);
    }
    out.push_back(input);
    return out;
}

// The identifiers the index lists, in its order (none when it cannot be read).
std::vector<int32_t> listedIds(CQeltaLog& log)
{
    std::vector<int32_t> ids;
    for (int32_t i = 0, n = log.GetLogCount2(); i < n; ++i)
        ids.push_back(log.GetLogIdAt(i));
    return ids;
}

std::vector<int32_t> sorted(std::vector<int32_t> ids)
{
    std::sort(ids.begin(), ids.end());
    return ids;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static StateRoot root;
    static const std::string dir = CQeltaLog::LogDirectory();
    for (const auto& e : std::filesystem::directory_iterator(dir))
        std::filesystem::remove_all(e.path());
    const auto files = parts(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string entry = platform::joinPath(dir, "00000001");
    std::filesystem::create_directory(entry);
    const char* names[] = {"root.xml", "00000001/desktop.xml", "00000001/#desktop.xml"};
    for (size_t i = 0; i < files.size(); ++i)
        if (!platform::writeFileAtomic(platform::joinPath(dir, names[i]), files[i]))
            std::abort();

    CQeltaLog log;
    log.GetLogCount2();
    for (int32_t i = 0; i < 3; ++i)
        log.GetLogIdAt(i);
    int32_t id = 0;
    log.FindLogId2("doc-x", id);
    CLogData entryData;
    log.GetLogData2(1, entryData);
    log.FlushLogDestination2(1);
    platform::LocalTime when;
    when.year = 2026, when.month = 3, when.day = 5, when.dayOfWeek = 4;
    // What the index lists once the reads above made it sound (made again from the entry folders
    // when it was damaged or older than they are): a create that succeeds adds its entry to that,
    // under an identifier given once, and takes no entry away.
    const int32_t count = log.GetLogCount2();
    const std::vector<int32_t> listed = sorted(listedIds(log));
    if (log.CreateLogData2("", "fuzz", when, id) && count >= 0) {
        const std::vector<int32_t> now = sorted(listedIds(log));
        int32_t found = 0;
        if (now.size() != listed.size() + 1 || std::count(now.begin(), now.end(), id) != 1
            || std::count(listed.begin(), listed.end(), id) != 0
            || !std::includes(now.begin(), now.end(), listed.begin(), listed.end())
            || !log.FindLogId2(CQeltaLog::MakeCookie("fuzz", when), found) || found != id)
            std::abort();
    }
    log.RemoveLogData2(1);
    return 0;
}
