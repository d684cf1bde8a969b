/*
 * Creates private work folders named <prefix><pid>-XXXXXX and removes them again: a process's own
 * folder by path, or any folders whose process has ended. Every removal goes through removeIn,
 * which works through directory descriptors. removeIn leaves a folder in place, usually with a
 * note on stderr, unless the folder belongs to this user, has mode 0700, and holds only regular
 * files of this user whose names the caller's ours predicate accepts for the owning pid.
 * removeEndedWorkFolders reads the pid from each name with workFolderProcess and touches only
 * folders whose process processGone reports gone, never this process's own.
 */
#include "platform/work_folders.h"

#include "platform/files.h"
#include "platform/process.h"
#include "platform/text.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// mkdtemp creates folders with this mode, so any other mode means the folder was changed
// afterwards or made some other way.
constexpr mode_t kWorkFolderMode = 0700;
constexpr size_t kUniquePartLength = 6; // what mkdtemp puts in place of "XXXXXX"

// The process id in a work folder's name "<prefix><pid>-XXXXXX"; nothing for any other name.
std::optional<long> workFolderProcess(std::string_view name, std::string_view prefix)
{
    // With the prefix "qelta-", the name "qelta-1234-aB3xY9" gives 1234, while "qelta-1234-abc"
    // (too short) and "qelta-0-abcdef" (pid not positive) give nothing.
    if (!name.starts_with(prefix))
        return std::nullopt;
    name.remove_prefix(prefix.size());
    long pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    const size_t digits = static_cast<size_t>(end - name.data());
    if (error != std::errc() || digits == 0 || pid <= 0 || name.size() != digits + 1 + kUniquePartLength
        || name[digits] != '-')
        return std::nullopt;
    for (const char c : name.substr(digits + 1))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return std::nullopt;
    return pid;
}

void sayLeft(const std::string& path, const std::string& why)
{
    std::fprintf(stderr, "qelta: the work folder %s is left as it is: %s\n", path.c_str(), why.c_str());
}

// Removes the work folder name in the open folder parent (its path: path) of the process pid as
// removeWorkFolder does.
bool removeIn(int parent, const std::string& name, const std::string& path, long pid, const WorkFileNames& ours)
{
    // O_NOFOLLOW makes the open fail on a symbolic link instead of following it.
    const FileDescriptor folder(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!folder.valid() || ::fstat(folder.get(), &st) != 0)
        return errno == ENOENT;
    if (st.st_uid != ::geteuid())
        return false; // another user's: not a word, it is theirs to clear
    // Masking with 07777 keeps the setuid, setgid and sticky bits, so any of those also fails the
    // check.
    if ((st.st_mode & 07777) != kWorkFolderMode) {
        sayLeft(path, "others may enter it, so the program did not make it");
        return false;
    }
    // A second descriptor is used because fdopendir takes ownership of it and closedir closes it,
    // while folder must stay open for fstatat and unlinkat.
    const int listing = ::openat(folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (!dir) {
        if (listing >= 0)
            ::close(listing);
        sayLeft(path, std::string("it cannot be read: ") + std::strerror(errno));
        return false;
    }
    std::vector<std::string> names;
    std::string foreign;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view entryName = entry->d_name;
        if (entryName == "." || entryName == "..")
            continue;
        struct stat inner {};
        // The scan stops at the first entry that is not a regular file of this user accepted by
        // ours for pid. Links are examined as links, not followed, and nothing is deleted when the
        // scan stops early.
        if (::fstatat(folder.get(), entry->d_name, &inner, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(inner.st_mode)
            || inner.st_uid != ::geteuid() || !ours(entryName, pid)) {
            foreign = entryName;
            break;
        }
        names.emplace_back(entryName);
    }
    ::closedir(dir);
    if (!foreign.empty()) {
        sayLeft(path, "it holds " + quotedName(foreign) + ", which the program does not make there");
        return false;
    }
    // Failed unlinks are ignored here; the folder removal below then fails, because the folder is
    // not empty.
    for (const std::string& file : names)
        ::unlinkat(folder.get(), file.c_str(), 0);
    // Only this user can put anything in it meanwhile: a folder that is not empty now stays.
    if (::unlinkat(parent, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
        sayLeft(path, std::strerror(errno));
        return false;
    }
    return true;
}

} // namespace

std::optional<std::string> makeWorkFolder(const std::string& folder, std::string_view prefix, std::error_code* error)
{
    // An empty folder means the current directory.
    std::string pattern = joinPath(folder.empty() ? "." : folder, prefix);
    pattern += std::to_string(::getpid()) + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        if (error)
            *error = std::error_code(errno, std::generic_category());
        return std::nullopt;
    }
    return pattern;
}

bool removeWorkFolder(const std::string& path, const WorkFileNames& ours)
{
    const std::string parentFolder = parentPath(path);
    const FileDescriptor parent(::open(parentFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.valid())
        return errno == ENOENT;
    // A process's own folder is checked against its own pid.
    return removeIn(parent.get(), fileNameOf(path), path, ::getpid(), ours);
}

void removeEndedWorkFolders(const std::string& folder, std::string_view prefix, const WorkFileNames& ours)
{
    const FileDescriptor parent(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const int listing = parent.valid() ? ::openat(parent.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    DIR* dir = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (!dir) {
        if (listing >= 0)
            ::close(listing);
        return;
    }
    // Candidates are collected first and removed only after closedir, so the folder is not changed
    // while it is being listed.
    std::vector<std::pair<std::string, long>> ended;
    while (const dirent* entry = ::readdir(dir)) {
        const auto pid = workFolderProcess(entry->d_name, prefix);
        struct stat st {};
        // Skipped: this process's folders, live processes' folders, symbolic links, non-folders
        // and other users' folders. An unreadable parent ends the sweep silently, above.
        if (pid && *pid != ::getpid() && ::fstatat(parent.get(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && processGone(*pid))
            ended.emplace_back(entry->d_name, *pid);
    }
    ::closedir(dir);
    for (const auto& [name, pid] : ended)
        removeIn(parent.get(), name, joinPath(folder, name), pid, ours);
}

} // namespace platform
