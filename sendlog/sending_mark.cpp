#include "sendlog/sending_mark.h"

#include "common/data_folders.h"
#include "platform/known_folders.h"

#include <charconv>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sendlog {

namespace {

constexpr const char* kMarkName = "sending";

} // namespace

std::string LogDirectory() { return GetUserDataDirectory("LogDirectory", "/qelta/logs"); }

std::string EntryName(int32_t id)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08x", static_cast<unsigned>(id));
    return buf;
}

bool SendingMark::Set(int32_t id)
{
    Clear();
    const std::string dir = LogDirectory();
    if (dir.empty() || id <= 0)
        return false;
    const std::string entry = platform::joinPath(dir, EntryName(id));
    // Made and locked under another name first, so that no start finds the mark unlocked.
    const std::string made = platform::joinPath(entry, std::string(kMarkName) + ".new");
    platform::FileDescriptor file = platform::createFile(made, O_RDWR | O_EXCL);
    if (!file.valid())
        return false;
    const std::string path = platform::joinPath(entry, kMarkName);
    const platform::FileDescriptor folder = platform::openFolder(entry);
    if (!platform::lockWithoutWaiting(file.get(), F_WRLCK) || ::rename(made.c_str(), path.c_str()) != 0 || !folder.valid()
        || !platform::syncFile(folder.get())) {
        ::unlink(made.c_str());
        ::unlink(path.c_str());
        return false;
    }
    m_path = path;
    m_file = std::move(file);
    return true;
}

void SendingMark::Clear()
{
    // The file goes while it is locked: a start that locks it afterwards finds it unlinked. Its
    // going reaches the storage device too, so that a power loss after the hand-over never brings
    // the mark back and the entry of a sent job with it.
    if (!m_path.empty() && ::unlink(m_path.c_str()) == 0)
        if (const platform::FileDescriptor folder = platform::openFolder(platform::parentPath(m_path)); folder.valid())
            platform::syncFile(folder.get());
    m_path.clear();
    m_file.reset();
}

void TakeAwayUnsentEntries(const std::function<bool(int32_t id)>& takeAway)
{
    const std::string dir = LogDirectory();
    if (dir.empty())
        return;
    const platform::PrivateCheckScope checks(dir);
    for (const std::string& name : platform::listFolders(dir, "????????")) {
        int32_t id = 0;
        const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), id, 16);
        if (error != std::errc() || end != name.data() + name.size() || id <= 0 || name != EntryName(id))
            continue;
        const std::string path = platform::joinPath(platform::joinPath(dir, name), kMarkName);
        const int fd = platform::openRegularFile(path, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        const platform::FileDescriptor mark(fd);
        struct stat st {};
        // Locked by its sender while the send goes on; unlinked once the job was handed over.
        if (platform::lockWithoutWaiting(mark.get(), F_WRLCK) && ::fstat(mark.get(), &st) == 0 && st.st_nlink > 0 && st.st_uid == ::geteuid())
            takeAway(id);
    }
}

} // namespace sendlog
