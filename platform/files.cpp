#include "platform/files.h"
#include "platform/storage_error.h"

#include "platform/known_folders.h"
#include "platform/private_area.h"
#include "platform/state.h"
#include "platform/text.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform {

namespace detail {

void setError(std::error_code* error, int err)
{
    if (error)
        *error = std::error_code(err, std::generic_category());
}

bool isSingleComponent(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

int openChildFolder(int parent, const std::string& name)
{
    return ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

} // namespace detail

using detail::isSingleComponent;
using detail::kPrivateFileMode;
using detail::kPrivateFolderMode;
using detail::openChildFolder;
using detail::setError;

namespace {

constexpr size_t kTempSuffixLength = 6;
constexpr size_t kMaxTempBaseLength = 64; // keeps the temporary's name within the file system's limit

std::string tempPrefixFor(const std::string& path)
{
    std::string base = fileNameOf(path);
    if (base.size() > kMaxTempBaseLength)
        base.resize(kMaxTempBaseLength);
    return "." + base + ".tmp-";
}

// Flushes a file or folder; a folder on a file system that flushes no folders counts as flushed.
bool flushDescriptor(int fd)
{
    while (::fsync(fd) != 0) {
        if (errno == EINTR)
            continue;
        struct stat st {};
        return errno == EINVAL && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    }
    return true;
}

std::string randomSuffix()
{
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::string out(kTempSuffixLength, 'x');
    for (auto& c : out)
        c = kLetters[random() % (sizeof kLetters - 1)];
    return out;
}

// The most the suite gives what it makes elsewhere, whatever the umask: only the owner may change it.
constexpr mode_t kSharedFileMode = 0644;
constexpr mode_t kSharedFolderMode = 0755;
// What a replaced file's mode may not pass on: writing by group and others.
constexpr mode_t kOthersWrite = S_IWGRP | S_IWOTH;

// Gives a file or folder just opened or made in the private area its private mode, whatever the umask
// left of it and whatever mode it had before. False (errno EACCES) when it is another user's.
bool keepPrivate(int fd, mode_t mode)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return true; // nothing to go by: the caller's next step on fd fails just as well
    if (st.st_uid != ::geteuid()) {
        errno = EACCES;
        return false;
    }
    if ((st.st_mode & 07777) != mode)
        ::fchmod(fd, mode);
    return true;
}

// The names in the open folder, read through a descriptor of their own (reading the names moves its
// position, and closedir closes it); null when it cannot.
DIR* openListing(int folder)
{
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (!dir && listing >= 0)
        ::close(listing);
    return dir;
}

// True when the folder path lies in is this user's and only this user may enter or read it (one
// made by keepFolderPrivate, say): what is made there gives others nothing either, should the
// folder be opened later.
bool inFolderOfUserAlone(const std::string& path)
{
    // Within an operation on the folder, as looked at once for it (see PrivateCheckScope).
    struct stat st {};
    return privateCheckStat(parentPath(path), true, st) && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()
           && (st.st_mode & 077) == 0;
}

// Whether path may be used as the private area's rule has it: false (errno EACCES) when another
// user holds a level of it there. own (when given) tells whether what is made at path is this
// user's alone: it lies in the private area or in a folder of this user's alone.
bool mayUse(const std::string& path, bool* own = nullptr)
{
    const HeldPlace held = holdPlaceOf(path);
    // A folder missing on the way is no refusal: the step on it fails by itself.
    const bool may = !held.inPrivateArea || held.folder.valid() || errno != EACCES;
    if (own)
        *own = held.inPrivateArea || inFolderOfUserAlone(path);
    errno = may ? 0 : EACCES;
    return may;
}

// False (errno) when path lies in the private area and its folder could not be held.
bool refused(const HeldPlace& held) { return held.inPrivateArea && !held.folder.valid(); }

// Sets *error (when given) to why the place held could not be used: the rule's refusal, with its
// reason, or the system's error.
void setRefusal(std::error_code* error, const HeldPlace& held)
{
    if (error)
        *error = held.error ? held.error : std::error_code(errno ? errno : EIO, std::generic_category());
}

// The folder and name that an *at call takes for path: the folder held and the last component in
// the private area, else the working folder and the path.
int folderOf(const HeldPlace& held) { return held.folder.valid() ? held.folder.get() : AT_FDCWD; }
const char* nameOf(const HeldPlace& held, const std::string& path)
{
    return held.folder.valid() ? held.name.c_str() : path.c_str();
}

// In a folder held, the last component is opened through no link but one of the user's own.
int noLinkUnlessOwn(const HeldPlace& held) { return held.folder.valid() && !held.ownLink ? O_NOFOLLOW : 0; }

// The folder at path: in the private area held as holdPrivateFolder holds it, elsewhere opened.
// Invalid when it cannot (error, when given, set to why).
FileDescriptor reachFolder(const std::string& path, std::error_code* error = nullptr)
{
    if (const auto place = privatePlaceOf(path))
        return holdPrivateFolder(*place, place->absolute.size(), false, error);
    FileDescriptor folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid())
        setError(error, errno);
    return folder;
}

bool copyContents(int from, int to)
{
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (!writeAll(to, std::string_view(buffer, static_cast<size_t>(n))))
            return false;
    }
}

} // namespace

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept
{
    if (this != &other)
        reset(other.release());
    return *this;
}

int FileDescriptor::release()
{
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void FileDescriptor::reset(int fd)
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = fd;
}

namespace {

// Writes all of data through write(p, n, done) -> bytes written or -1, continuing after short writes.
template <typename WriteSome>
bool writeWhole(std::string_view data, WriteSome writeSome)
{
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = writeSome(data.data() + done, data.size() - done, done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            errno = 0; // nothing written, and no error said: errno is not left to tell another call's
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

bool writeAll(int fd, std::string_view data)
{
    return writeWhole(data, [fd](const char* p, size_t n, size_t) { return ::write(fd, p, n); });
}

bool writeAllAt(int fd, std::string_view data, unsigned long long offset)
{
    return writeWhole(data, [fd, offset](const char* p, size_t n, size_t done) {
        return ::pwrite(fd, p, n, static_cast<off_t>(offset + done));
    });
}

namespace {

// createFile; alone: the file is this user's alone wherever it lies.
FileDescriptor createFileOf(const std::string& path, int flags, bool alone, std::error_code* error)
{
    const HeldPlace held = holdPlaceOf(path);
    if (refused(held)) {
        setRefusal(error, held);
        return FileDescriptor();
    }
    const bool own = alone || held.inPrivateArea || inFolderOfUserAlone(path);
    FileDescriptor file(::openat(folderOf(held), nameOf(held, path), flags | O_CREAT | O_CLOEXEC | noLinkUnlessOwn(held),
                                 own ? kPrivateFileMode : kSharedFileMode));
    if (file.valid() && own && !keepPrivate(file.get(), kPrivateFileMode))
        file.reset();
    if (!file.valid())
        setError(error, errno);
    return file;
}

} // namespace

FileDescriptor createFile(const std::string& path, int flags, std::error_code* error)
{
    return createFileOf(path, flags, false, error);
}

FileDescriptor createOwnFile(const std::string& path, int flags, std::error_code* error)
{
    return createFileOf(path, flags, true, error);
}

bool mayUsePath(const std::string& path) { return mayUse(path); }

FileDescriptor createFileForWriting(const std::string& path, std::error_code* error)
{
    return createFile(path, O_WRONLY | O_TRUNC, error);
}

FileDescriptor createNewFile(const std::string& path, std::error_code* error)
{
    return createFile(path, O_WRONLY | O_EXCL, error);
}

bool syncFile(int fd)
{
    while (::fsync(fd) != 0)
        if (errno != EINTR)
            return false;
    return true;
}

bool syncFiles(std::span<const int> fds)
{
    // Each flush's outcome: 0, or the error it failed with (errno belongs to the thread that saw it).
    // The data of every file starts on its way at once, before the threads (which may wait for a
    // processor on a busy machine) get to their flushes.
    for (const int fd : fds)
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE); // a folder refuses: its flush does it
    std::vector<int> failed(fds.size(), 0);
    auto flushOne = [&failed, &fds](size_t i) { failed[i] = flushDescriptor(fds[i]) ? 0 : (errno != 0 ? errno : EIO); };
    std::vector<std::thread> threads;
    for (size_t i = 1; i < fds.size(); ++i) {
        try {
            threads.emplace_back(flushOne, i);
        } catch (const std::system_error&) {
            flushOne(i); // no thread to be had: this one in turn
        }
    }
    if (!fds.empty())
        flushOne(0);
    for (auto& t : threads)
        t.join();
    for (const int e : failed)
        if (e != 0) {
            errno = e;
            return false;
        }
    return true;
}

FileDescriptor openFolder(const std::string& path, std::error_code* error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        setError(error, errno);
    return FileDescriptor(fd);
}

namespace {

} // namespace

HeldFolder HeldFolder::open(const std::string& path)
{
    if (path.empty() || path.front() != '/')
        return HeldFolder(FileDescriptor());
    FileDescriptor folder(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (size_t start = 1; folder.valid() && start < path.size();) {
        const size_t end = std::min(path.find('/', start), path.size());
        const std::string name = path.substr(start, end - start);
        start = end + 1;
        if (name.empty() || name == ".")
            continue;
        if (name == "..")
            return HeldFolder(FileDescriptor());
        folder.reset(openChildFolder(folder.get(), name));
    }
    return HeldFolder(std::move(folder));
}

HeldFolder HeldFolder::reach(const std::string& path) { return HeldFolder(reachFolder(path)); }

HeldFolder HeldFolder::child(std::string_view name) const
{
    if (!valid() || !isSingleComponent(name))
        return HeldFolder(FileDescriptor());
    return HeldFolder(FileDescriptor(openChildFolder(fd_.get(), std::string(name))));
}

std::vector<std::string> HeldFolder::regularFiles(std::string_view suffix) const
{
    std::vector<std::string> names;
    if (!valid())
        return names;
    DIR* dir = openListing(fd_.get());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        struct stat st {};
        if (!isSingleComponent(name) || name.size() < suffix.size()
            || !equalsNoCase(name.substr(name.size() - suffix.size()), suffix)
            || ::fstatat(fd_.get(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        names.emplace_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

bool HeldFolder::removeRegularFile(std::string_view name) const
{
    if (!valid() || !isSingleComponent(name))
        return false;
    const std::string entry(name);
    struct stat st {};
    // Removing a name never follows a link: whatever took the name since the check, only the name goes.
    if (::fstatat(fd_.get(), entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
        return false;
    return ::unlinkat(fd_.get(), entry.c_str(), 0) == 0;
}

bool HeldFolder::removeEmptyFolder(std::string_view name) const
{
    if (!valid() || !isSingleComponent(name))
        return false;
    return ::unlinkat(fd_.get(), std::string(name).c_str(), AT_REMOVEDIR) == 0;
}

bool HeldFolder::isOwn() const
{
    struct stat st {};
    return valid() && ::fstat(fd_.get(), &st) == 0 && st.st_uid == ::geteuid();
}

std::optional<std::string> HeldFolder::createTempFile(std::string_view prefix, std::string_view suffix) const
{
    const std::string held = pathOf(".");
    if (held.empty() || !isSingleComponent(std::string(prefix) + "X" + std::string(suffix)))
        return std::nullopt;
    auto made = platform::createTempFile(held, prefix, suffix);
    if (made)
        *made = fileNameOf(*made);
    return made;
}

std::string HeldFolder::pathOf(std::string_view name) const
{
    if (!valid() || (name != "." && !isSingleComponent(name)))
        return {};
    return "/proc/self/fd/" + std::to_string(fd_.get()) + "/" + std::string(name);
}

bool HeldFolder::rename(std::string_view from, std::string_view to) const
{
    if (!valid() || !isSingleComponent(from) || !isSingleComponent(to))
        return false;
    return ::renameat(fd_.get(), std::string(from).c_str(), fd_.get(), std::string(to).c_str()) == 0;
}

FileDescriptor HeldFolder::createNewFile(std::string_view name) const
{
    if (!valid() || !isSingleComponent(name)) {
        errno = EINVAL;
        return FileDescriptor();
    }
    return FileDescriptor(::openat(fd_.get(), std::string(name).c_str(),
                                   O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPrivateFileMode));
}

bool HeldFolder::flush() const { return valid() && syncFile(fd_.get()); }

bool isOwnNamedFile(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 && st.st_nlink > 0 && st.st_uid == ::geteuid();
}

bool removeFile(const std::string& path)
{
    const HeldPlace held = holdPlaceOf(path);
    return !refused(held) && ::unlinkat(folderOf(held), nameOf(held, path), 0) == 0;
}

std::optional<std::string> moveAside(const std::string& path, std::string_view mark, std::error_code* error)
{
    const HeldPlace held = holdPlaceOf(path);
    if (refused(held)) {
        setRefusal(error, held);
        return std::nullopt;
    }
    const std::string from = nameOf(held, path);
    for (int n = 0; n < 100; ++n) {
        const std::string aside = from + std::string(mark) + (n ? "." + std::to_string(n) : "");
        if (::renameat2(folderOf(held), from.c_str(), folderOf(held), aside.c_str(), RENAME_NOREPLACE) == 0)
            return fileNameOf(aside);
        if (errno != EEXIST)
            break;
    }
    setError(error, errno);
    return std::nullopt;
}

bool removeFilesIn(const std::string& folder, const std::function<bool(std::string_view name)>& keep, bool removeFolder)
{
    const HeldPlace held = holdPlaceOf(folder);
    if (refused(held))
        return false;
    const int opened =
        ::openat(folderOf(held), nameOf(held, folder), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    DIR* listing = opened >= 0 && ::fstat(opened, &st) == 0 && st.st_uid == ::geteuid() ? ::fdopendir(opened) : nullptr;
    if (!listing) {
        if (opened >= 0)
            ::close(opened);
        return false;
    }
    const int at = ::dirfd(listing);
    std::vector<std::string> files;
    while (const dirent* e = ::readdir(listing)) {
        // A file, or a link to one (the link goes, never what it leads to).
        struct stat file {};
        if (!keep(e->d_name)
            && (e->d_type == DT_REG
                || ((e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) && ::fstatat(at, e->d_name, &file, 0) == 0
                    && S_ISREG(file.st_mode))))
            files.emplace_back(e->d_name);
    }
    for (const std::string& name : files)
        ::unlinkat(at, name.c_str(), 0);
    ::closedir(listing);
    if (removeFolder)
        ::unlinkat(folderOf(held), nameOf(held, folder), AT_REMOVEDIR);
    return true;
}

bool visitNames(const std::string& folder, const std::function<bool(std::string_view name)>& visit)
{
    const FileDescriptor at = reachFolder(folder);
    DIR* dir = at.valid() ? openListing(at.get()) : nullptr;
    if (!dir)
        return false;
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view name(e->d_name);
        if (name != "." && name != ".." && !visit(name))
            break;
    }
    ::closedir(dir);
    return true;
}

std::string systemErrorText() { return std::strerror(errno ? errno : EIO); }

bool isStorageError(int error)
{
    return error == ENOSPC || error == EDQUOT || error == EFBIG || error == EROFS || error == EIO;
}

std::string withSystemError(std::string reason, int error)
{
    return withSystemError(std::move(reason), error != 0 ? std::error_code(error, std::generic_category())
                                                         : std::error_code());
}

std::string withSystemError(std::string reason, const std::error_code& error)
{
    if (error)
        reason.append(": ").append(error.message());
    return reason;
}

std::string nativePath(std::string_view stored)
{
    std::string out(stored);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

std::string joinPath(std::string_view folder, std::string_view name)
{
    std::string out(folder);
    if (!out.empty() && out.back() != '/')
        out += '/';
    out.append(name);
    return out;
}

std::string parentPath(std::string_view path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string_view::npos)
        return ".";
    if (slash == 0)
        return "/";
    return std::string(path.substr(0, slash));
}

std::string fileNameOf(std::string_view path)
{
    const auto slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool pathExists(const std::string& path)
{
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

bool isOwnFolder(const std::string& path)
{
    struct stat st;
    return !path.empty() && ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

bool isDirectory(const std::string& path)
{
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool createFolder(const std::string& path, std::error_code* error)
{
    const HeldPlace held = holdPlaceOf(path);
    const bool own = held.inPrivateArea || inFolderOfUserAlone(path);
    if (refused(held)) {
        setRefusal(error, held);
        return false;
    }
    if (::mkdirat(folderOf(held), nameOf(held, path), own ? kPrivateFolderMode : kSharedFolderMode) != 0) {
        setError(error, errno);
        return false;
    }
    if (own) {
        // Opened without following a link: what is there now is the folder just made, or nothing is changed.
        const FileDescriptor folder(
            ::openat(folderOf(held), nameOf(held, path), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (folder.valid())
            keepPrivate(folder.get(), kPrivateFolderMode);
    }
    return true;
}

bool createDirectories(const std::string& path, std::error_code* error)
{
    if (path.empty()) {
        setError(error, ENOENT);
        return false;
    }
    // In the private area each level is made in the one held above it, and nothing is made on the
    // way to a folder the suite may not use.
    if (const auto place = privatePlaceOf(path)) {
        return holdPrivateFolder(*place, place->absolute.size(), true, error).valid();
    }
    if (isDirectory(path))
        return true;
    // Walk the components from the shortest prefix to the whole path; every step moves forward,
    // so this ends for every input, relative or absolute, with or without repeated separators.
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t next = path.find('/', pos);
        if (next == std::string::npos)
            next = path.size();
        if (next > 0 && next > pos) {
            const std::string prefix = path.substr(0, next);
            if (!createFolder(prefix) && errno != EEXIST) {
                const int err = errno; // isDirectory's stat would overwrite it
                if (!isDirectory(prefix)) {
                    setError(error, err);
                    return false;
                }
            }
        }
        pos = next + 1;
    }
    if (!isDirectory(path)) {
        setError(error, ENOTDIR);
        return false;
    }
    return true;
}

void keepOthersFromWriting(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode) && st.st_uid == ::geteuid()
        && (st.st_mode & kOthersWrite) != 0 && (st.st_mode & S_ISVTX) == 0)
        ::chmod(path.c_str(), st.st_mode & 07777 & ~kOthersWrite);
}

namespace {
FileStamp stampOf(const struct stat& st)
{
    FileStamp s;
    s.exists = true;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    s.size = static_cast<unsigned long long>(st.st_size);
    s.modifiedNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    s.changedNs = static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
    return s;
}
} // namespace


namespace {

// openRegularFile of name in the open folder (AT_FDCWD: the working folder).
// status: where the file's status goes (when given); blocking: whether reads and writes may wait
// again, as they do on a file opened the usual way.
int openRegularAt(int folder, const char* name, int flags, std::error_code* error, struct stat* status = nullptr,
                  bool blocking = true)
{
    // O_NONBLOCK: opening a FIFO for reading would wait for a writer, a device might wait for anything.
    FileDescriptor file(::openat(folder, name, flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat st {};
    if (!file.valid() || ::fstat(file.get(), &st) != 0) {
        setError(error, errno);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        setError(error, errno);
        return -1;
    }
    const int fileFlags = blocking ? ::fcntl(file.get(), F_GETFL) : 0;
    if (blocking && (fileFlags < 0 || ::fcntl(file.get(), F_SETFL, fileFlags & ~O_NONBLOCK) != 0)) {
        setError(error, errno);
        return -1;
    }
    if (status)
        *status = st;
    return file.release();
}

int openRegularPath(const std::string& path, int flags, std::error_code* error, struct stat* status, bool blocking)
{
    const HeldPlace held = holdPlaceOf(path);
    if (refused(held)) {
        setRefusal(error, held);
        return -1;
    }
    return openRegularAt(folderOf(held), nameOf(held, path), flags | noLinkUnlessOwn(held), error, status, blocking);
}

// Reads the open file whose status is st whole into out (see readOpenFile).
ReadStatus readWithStatus(int fd, const struct stat& st, std::string& out, size_t maxBytes, std::error_code* error,
                          FileStamp* stamp)
{
    if (!S_ISREG(st.st_mode)) {
        setError(error, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
        return ReadStatus::Failed;
    }
    if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
        setError(error, EFBIG);
        return ReadStatus::TooLarge;
    }
    if (stamp)
        *stamp = stampOf(st);
    // Read straight into out, a byte more than the file holds: a read that comes back short once
    // the size the status gave is in has met the end, a file that grew meanwhile is read on. A file
    // that tells no size (as the kernel's own files do) is read until a read gives nothing.
    const size_t size = static_cast<size_t>(st.st_size);
    size_t have = 0;
    for (size_t room = size + 1;; room = std::max<size_t>(room * 2, 65536)) {
        out.resize(room);
        const ssize_t n = ::pread(fd, out.data() + have, room - have, static_cast<off_t>(have));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            setError(error, errno);
            out.clear();
            return ReadStatus::Failed;
        }
        have += static_cast<size_t>(n);
        if (have > maxBytes) { // grew while we read
            setError(error, EFBIG);
            out.clear();
            return ReadStatus::TooLarge;
        }
        if (n == 0 || (size > 0 && have >= size && have < room))
            break;
    }
    out.resize(have);
    return ReadStatus::Ok;
}

} // namespace

int openRegularFile(const std::string& path, int flags, std::error_code* error)
{
    return openRegularPath(path, flags, error, nullptr, true);
}

FileDescriptor HeldFolder::openRegularFile(std::string_view name, int flags) const
{
    if (!valid() || !isSingleComponent(name)) {
        errno = EINVAL;
        return FileDescriptor();
    }
    return FileDescriptor(openRegularAt(fd_.get(), std::string(name).c_str(), flags | O_NOFOLLOW, nullptr));
}

ReadStatus readFile(const std::string& path, std::string& out, size_t maxBytes, std::error_code* error,
                    FileStamp* stamp)
{
    out.clear();
    // Left without blocking: it is a regular file, and only read here, where that changes nothing.
    struct stat st {};
    const FileDescriptor file(openRegularPath(path, O_RDONLY, error, &st, false));
    if (!file.valid())
        return errno == ENOENT || errno == ENOTDIR ? ReadStatus::NotFound : ReadStatus::Failed;
    return readWithStatus(file.get(), st, out, maxBytes, error, stamp);
}

ReadStatus readOpenFile(int fd, std::string& out, size_t maxBytes, std::error_code* error, FileStamp* stamp)
{
    out.clear();
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        setError(error, errno);
        return ReadStatus::Failed;
    }
    return readWithStatus(fd, st, out, maxBytes, error, stamp);
}

FileReplacement::FileReplacement(std::string target) : target_(std::move(target))
{
    const auto temp = knownFolder(KnownFolder::Temp);
    durable_ = !temp || parentPath(target_) != *temp;
}

namespace {

// The file a path finally names when every symbolic link on its last component is followed (the path
// itself when it is no link; a relative link counts from its own folder). Gives up after 40 links.
std::string linkTarget(const std::string& path)
{
    std::string current = path;
    for (int depth = 0; depth < 40; ++depth) {
        std::vector<char> buf(4096);
        const ssize_t n = ::readlink(current.c_str(), buf.data(), buf.size());
        if (n < 0 || static_cast<size_t>(n) >= buf.size())
            return current;
        const std::string link(buf.data(), static_cast<size_t>(n));
        current = link.starts_with('/') ? link : joinPath(parentPath(current), link);
    }
    return current;
}

} // namespace

namespace {

// The place of the file that replacing path replaces (see holdPlaceOf): a link of the user's own
// in the private area, and any link elsewhere, stays one, and the file it leads to is replaced.
// own tells whether that file is this user's alone. False (errno) when it may not be used.
bool replacedPlace(const std::string& path, std::string& target, HeldPlace& held, bool& own)
{
    held = holdPlaceOf(path);
    if (refused(held))
        return false;
    own = held.inPrivateArea;
    target = path;
    if (held.inPrivateArea && !held.ownLink)
        return true;
    target = linkTarget(path);
    if (target != path) {
        held = holdPlaceOf(target);
        if (refused(held))
            return false;
        own = own || held.inPrivateArea;
    }
    own = own || inFolderOfUserAlone(target);
    return true;
}

} // namespace

bool FileReplacement::holdFolder(HeldPlace& held)
{
    if (held.folder.valid()) {
        folder_ = std::move(held.folder);
        name_ = held.name;
    } else {
        folder_.reset(::open(parentPath(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        name_ = fileNameOf(target_);
    }
    return folder_.valid();
}

FileReplacement FileReplacement::create(const std::string& path, std::error_code* error)
{
    std::string target;
    HeldPlace held;
    bool own = false;
    if (!replacedPlace(path, target, held, own)) {
        setRefusal(error, held);
        return FileReplacement(path);
    }
    FileReplacement file(target);
    if (!file.holdFolder(held)) {
        setError(error, errno);
        return file;
    }
    const std::string prefix = tempPrefixFor(target);
    // An existing target passes its owner and its mode on, less writing by group and others; a new
    // one gets what the umask leaves of 0644, applied by the kernel (changing the umask would race
    // with other threads). In the user's private area the file is the user's alone either way.
    struct stat st {};
    const bool replacing = ::fstatat(file.folder_.get(), file.name_.c_str(), &st, 0) == 0 && S_ISREG(st.st_mode);
    int err = EEXIST;
    for (int attempt = 0; attempt < 100 && !file.valid() && err == EEXIST; ++attempt) {
        std::string candidate = prefix + randomSuffix();
        file.file_.reset(::openat(file.folder_.get(), candidate.c_str(),
                                  O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW,
                                  replacing || own ? kPrivateFileMode : kSharedFileMode));
        err = errno;
        if (file.valid()) {
            file.path_ = joinPath(parentPath(target), candidate);
            file.tempName_ = std::move(candidate);
        }
    }
    if (!file.valid()) {
        setError(error, err);
        return file;
    }
    if (replacing && !own) {
        // Owner first: a change of owner clears the set-id bits that the mode then restores.
        if (::fchown(file.fd(), st.st_uid, st.st_gid) != 0 && errno != EPERM) {
            setError(error, errno);
            file.file_.reset();
            return file;
        }
        if (::fchmod(file.fd(), st.st_mode & 07777 & ~kOthersWrite) != 0) {
            setError(error, errno);
            file.file_.reset();
            return file;
        }
    }
    if (own && !keepPrivate(file.fd(), kPrivateFileMode)) {
        setError(error, errno);
        file.file_.reset();
    }
    return file;
}

FileReplacement FileReplacement::linkOrCopy(const std::string& source, const std::string& path)
{
    std::string target;
    HeldPlace held;
    bool own = false;
    if (!replacedPlace(path, target, held, own))
        return FileReplacement(path);
    FileReplacement file(target);
    if (!file.holdFolder(held))
        return file;
    const std::string prefix = tempPrefixFor(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = prefix + randomSuffix();
        if (::linkat(AT_FDCWD, source.c_str(), file.folder_.get(), candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            file.path_ = joinPath(parentPath(target), candidate);
            file.tempName_ = std::move(candidate);
            file.linked_ = true;
            file.file_.reset(openRegularAt(file.folder_.get(), file.tempName_.c_str(), O_RDWR | O_NOFOLLOW, nullptr));
            return file; // a link to something that is no regular file is invalid and removed
        }
        if (errno != EEXIST)
            break; // another file system, or one without links: copy
    }
    const FileDescriptor from(openRegularFile(source, O_RDONLY));
    if (!from.valid())
        return file;
    FileReplacement copy = create(target);
    if (copy.valid() && (!copyContents(from.get(), copy.fd()) || ::lseek(copy.fd(), 0, SEEK_SET) != 0))
        copy.file_.reset();
    return copy;
}

FileReplacement::FileReplacement(FileReplacement&& other) noexcept
    : target_(std::move(other.target_)), path_(std::move(other.path_)), folder_(std::move(other.folder_)),
      name_(std::move(other.name_)), tempName_(std::move(other.tempName_)), file_(std::move(other.file_)),
      linked_(other.linked_), committed_(other.committed_), flushed_(other.flushed_), durable_(other.durable_)
{
    other.path_.clear();
    other.tempName_.clear();
}

FileReplacement::~FileReplacement()
{
    file_.reset();
    if (!committed_ && !tempName_.empty())
        ::unlinkat(folder_.get(), tempName_.c_str(), 0);
}

bool FileReplacement::flush(std::span<const int> alongWith, std::error_code* error)
{
    if (!valid() || committed_) {
        setError(error, EBADF);
        return false;
    }
    std::vector<int> fds{fd()};
    fds.insert(fds.end(), alongWith.begin(), alongWith.end());
    flushed_ = syncFiles(fds);
    if (!flushed_)
        setError(error, errno);
    return flushed_;
}

FileDescriptor FileReplacement::releaseFile()
{
    return committed_ ? std::move(file_) : FileDescriptor();
}

bool FileReplacement::commit(bool replace, std::error_code* error)
{
    if (!valid() || committed_) {
        setError(error, EBADF);
        return false;
    }
    if (durable_ && !flushed_ && ::fsync(fd()) != 0) {
        setError(error, errno);
        return false;
    }
    const int folder = folder_.get();
    if (replace) {
        if (::renameat(folder, tempName_.c_str(), folder, name_.c_str()) != 0) {
            setError(error, errno);
            return false;
        }
    } else if (::renameat2(folder, tempName_.c_str(), folder, name_.c_str(), RENAME_NOREPLACE) != 0) {
        // File systems without the no-replace rename: a link fails just as well on an existing name.
        if ((errno != EINVAL && errno != ENOSYS) || ::linkat(folder, tempName_.c_str(), folder, name_.c_str(), 0) != 0) {
            setError(error, errno);
            return false;
        }
        ::unlinkat(folder, tempName_.c_str(), 0);
    }
    committed_ = true; // the descriptor stays open for writers that still hold it
    if (durable_)
        flushDescriptor(folder);
    return true;
}

ReadStatus readFilePrefix(const std::string& path, std::string& out, size_t maxBytes, std::error_code* error)
{
    out.clear();
    FileDescriptor fd(openRegularFile(path, O_RDONLY));
    if (!fd.valid()) {
        setError(error, errno);
        return errno == ENOENT || errno == ENOTDIR ? ReadStatus::NotFound : ReadStatus::Failed;
    }
    out.resize(maxBytes);
    size_t done = 0;
    while (done < maxBytes) {
        const ssize_t n = ::pread(fd.get(), out.data() + done, maxBytes - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            setError(error, errno);
            out.clear();
            return ReadStatus::Failed;
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    out.resize(done);
    return ReadStatus::Ok;
}

bool writeFileAtomic(const std::string& path, std::string_view content, std::error_code* error,
                     std::span<const int> flushAlong, FileDescriptor* written)
{
    FileReplacement file = FileReplacement::create(path, error);
    if (!file.valid())
        return false;
    if (!writeAll(file.fd(), content)) {
        setError(error, errno);
        return false;
    }
    if (!flushAlong.empty() && !file.flush(flushAlong, error))
        return false;
    if (!file.commit(true, error))
        return false;
    if (written)
        *written = file.releaseFile();
    return true;
}

bool copyFileAtomic(const std::string& source, const std::string& target, std::error_code* error)
{
    const FileDescriptor from(openRegularFile(source, O_RDONLY, error));
    if (!from.valid())
        return false;
    FileReplacement file = FileReplacement::create(target, error);
    if (!file.valid())
        return false;
    if (!copyContents(from.get(), file.fd())) {
        setError(error, errno);
        return false;
    }
    return file.commit(true, error);
}

void removeStaleTemporaries(const std::string& path)
{
    const FileDescriptor folder = reachFolder(parentPath(path));
    const std::string prefix = tempPrefixFor(path);
    DIR* dir = folder.valid() ? openListing(folder.get()) : nullptr;
    if (!dir)
        return;
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view name(e->d_name);
        if (name.size() == prefix.size() + kTempSuffixLength && name.substr(0, prefix.size()) == prefix)
            ::unlinkat(folder.get(), e->d_name, 0);
    }
    ::closedir(dir);
}

std::optional<std::string> createTempFile(const std::string& folder, std::string_view prefix, std::string_view suffix,
                                          std::error_code* error, FileDescriptor* file)
{
    std::string name = joinPath(folder.empty() ? "." : folder, prefix);
    name += "XXXXXX";
    name.append(suffix);
    std::vector<char> buf(name.begin(), name.end());
    buf.push_back('\0');
    const int fd = ::mkostemps(buf.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    if (fd < 0) {
        setError(error, errno);
        return std::nullopt;
    }
    if (file)
        file->reset(fd);
    else
        ::close(fd);
    return std::string(buf.data());
}

FileLock::FileLock(const std::string& path)
{
    if (openLockFile(path))
        lockDescriptor();
}

FileLock::FileLock(const std::string& path, std::chrono::milliseconds patience)
{
    if (openLockFile(path))
        lockDescriptor(patience);
}

bool FileLock::openLockFile(const std::string& path)
{
    const std::string lockPath = path + ".lock";
    // Never through a link, and never waiting on a FIFO or device put in the lock file's place.
    const int flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    fd_ = createFile(lockPath, flags, &error_).release();
    if (fd_ < 0 && error_ == std::errc::no_such_file_or_directory && createDirectories(parentPath(lockPath), &error_))
        fd_ = createFile(lockPath, flags, &error_).release();
    if (fd_ >= 0)
        error_.clear();
    return fd_ >= 0;
}

FileLock FileLock::onFolder(const std::string& folder)
{
    FileLock lock;
    lock.fd_ = reachFolder(folder, &lock.error_).release();
    if (lock.fd_ < 0)
        return lock;
    lock.lockDescriptor();
    return lock;
}

void FileLock::lockDescriptor(std::optional<std::chrono::milliseconds> patience)
{
    // A bounded wait asks again and again without blocking, each pause longer up to a fiftieth of a
    // second: flock has no time limit of its own, and a holder that stopped (a debugger, SIGSTOP)
    // would otherwise keep the caller waiting for ever.
    const auto end = std::chrono::steady_clock::now() + patience.value_or(std::chrono::milliseconds(0));
    auto pause = std::chrono::microseconds(500);
    while (::flock(fd_, patience ? LOCK_EX | LOCK_NB : LOCK_EX) != 0) {
        int error = errno;
        if (error == EINTR)
            continue;
        if (error == EWOULDBLOCK) {
            const auto now = std::chrono::steady_clock::now();
            if (now < end) {
                std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, end - now));
                pause = std::min(pause * 2, std::chrono::microseconds(20000));
                continue;
            }
            error = ETIMEDOUT;
        }
        error_ = std::error_code(error, std::generic_category());
        ::close(fd_);
        fd_ = -1;
        return;
    }
}

FileLock::~FileLock()
{
    if (fd_ >= 0)
        ::close(fd_); // closing the description releases the lock
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(other.fd_), error_(other.error_) { other.fd_ = -1; }

FileLock& FileLock::operator=(FileLock&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other.fd_;
        error_ = other.error_;
        other.fd_ = -1;
    }
    return *this;
}

bool Claims::open()
{
    if (file_.valid())
        return true;
    const int flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    file_ = createFile(path_, flags);
    if (!file_.valid() && errno == ENOENT && createDirectories(parentPath(path_)))
        file_ = createFile(path_, flags);
    return file_.valid();
}

bool lockWithoutWaiting(int fd, short type, unsigned long long start, unsigned long long length)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(start);
    lock.l_len = static_cast<off_t>(length);
    while (::fcntl(fd, F_OFD_SETLK, &lock) != 0)
        if (errno != EINTR)
            return false;
    return true;
}

bool Claims::claim(unsigned long number) { return open() && lockWithoutWaiting(file_.get(), F_WRLCK, number, 1); }

void Claims::release(unsigned long number)
{
    if (file_.valid())
        lockWithoutWaiting(file_.get(), F_UNLCK, number, 1);
}

bool matchesWildcard(std::string_view name, std::string_view pattern)
{
    // Iterative match with a single backtrack point for the last '*': linear in practice, no recursion.
    size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
    auto same = [](char a, char b) { return equalsNoCase(std::string_view(&a, 1), std::string_view(&b, 1)); };
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || (pattern[p] != '*' && same(pattern[p], name[n])))) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

namespace {

// Names in folder that match pattern and whose status (lstat when follow is false) passes keep, sorted.
template <typename Keep>
std::vector<std::string> listNames(const std::string& folder, std::string_view pattern, bool follow, Keep keep)
{
    std::vector<std::string> names;
    const FileDescriptor at = reachFolder(folder);
    DIR* dir = at.valid() ? openListing(at.get()) : nullptr;
    if (!dir)
        return names;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name(e->d_name);
        if (name == "." || name == ".." || !matchesWildcard(name, pattern))
            continue;
        struct stat st;
        if (::fstatat(at.get(), e->d_name, &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) == 0 && keep(st))
            names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

std::vector<std::string> listFiles(const std::string& folder, std::string_view pattern)
{
    return listNames(folder, pattern, true, [](const struct stat& st) { return S_ISREG(st.st_mode); });
}

std::vector<std::string> listFolders(const std::string& folder, std::string_view pattern)
{
    return listNames(folder, pattern, false, [](const struct stat& st) { return S_ISDIR(st.st_mode); });
}

FileStamp fileStamp(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return FileStamp{};
    return stampOf(st);
}

FileStamp openFileStamp(int fd)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return FileStamp{};
    return stampOf(st);
}

} // namespace platform
