#include "platform/private_area.h"

#include "platform/known_folders.h"
#include "platform/state.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace platform {

using detail::isSingleComponent;
using detail::kPrivateFolderMode;
using detail::openChildFolder;
using detail::setError;

namespace {

// The absolute form of a path with "." and empty levels dropped and ".." taken back, without
// looking at the file system.
std::string lexicallyAbsolute(std::string_view path)
{
    std::string whole;
    if (!path.starts_with('/')) {
        std::vector<char> cwd(4096);
        if (::getcwd(cwd.data(), cwd.size()))
            whole = cwd.data();
        whole += '/';
    }
    whole.append(path);
    std::vector<std::string_view> levels;
    for (size_t start = 0; start < whole.size();) {
        const size_t end = std::min(whole.find('/', start), whole.size());
        const std::string_view level = std::string_view(whole).substr(start, end - start);
        start = end + 1;
        if (level.empty() || level == ".")
            continue;
        if (level == "..") {
            if (!levels.empty())
                levels.pop_back();
            continue;
        }
        levels.push_back(level);
    }
    std::string out;
    for (const std::string_view level : levels) {
        out += '/';
        out.append(level);
    }
    return out.empty() ? "/" : out;
}

// True when path (absolute, as lexicallyAbsolute gives) is folder or lies below it.
bool atOrBelow(const std::string& path, const std::string& folder)
{
    return path.starts_with(folder) && (path.size() == folder.size() || folder == "/" || path[folder.size()] == '/');
}

// The home's length in path when the private folder (the first rootLength bytes of path) lies in
// the home; 0 when it lies elsewhere.
size_t homeLengthIn(const std::string& path, size_t rootLength)
{
    std::string home = homeDirectory();
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    if (home.size() <= 1 || home.size() >= rootLength || !path.starts_with(home) || path[home.size()] != '/')
        return 0;
    return home.size();
}

// The rule's refusals as errors: each value stands for the reason of a refusal, kept once in a
// table of the process that only grows, so a value stays valid wherever it is carried. The values
// start far above every errno, so that none is taken for one; every value is the system's EACCES
// to a comparison with std::errc::permission_denied.
class RefusalCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "private area"; }

    std::string message(int value) const override
    {
        const std::lock_guard lock(mutex_);
        const size_t index = static_cast<size_t>(value) - kFirstValue;
        if (value < kFirstValue || index >= texts_.size())
            return std::strerror(EACCES);
        return texts_[index];
    }

    std::error_condition default_error_condition(int) const noexcept override
    {
        return std::make_error_condition(std::errc::permission_denied);
    }

    // The value for the reason text.
    int valueOf(const std::string& text) const
    {
        const std::lock_guard lock(mutex_);
        const auto found = std::find(texts_.begin(), texts_.end(), text);
        if (found != texts_.end())
            return kFirstValue + static_cast<int>(found - texts_.begin());
        texts_.push_back(text);
        return kFirstValue + static_cast<int>(texts_.size() - 1);
    }

private:
    static constexpr int kFirstValue = 1 << 20;
    mutable std::mutex mutex_;
    mutable std::vector<std::string> texts_;
};

// Never destroyed, as the system's categories: an error may still be told as the process ends.
const RefusalCategory& refusalCategory()
{
    static const RefusalCategory* const category = new RefusalCategory;
    return *category;
}

// Why the rule refuses a path: a level of it may not stand where it is. errno becomes EACCES, for
// the callers that look at errno alone.
std::error_code refuseFor(const ForeignFolder& level)
{
    const RefusalCategory& category = refusalCategory();
    const std::error_code refusal(category.valueOf(foreignFolderText(level)), category);
    errno = EACCES;
    return refusal;
}

// The error of the failed call whose errno is err.
std::error_code systemError(int err) { return std::error_code(err != 0 ? err : EIO, std::generic_category()); }

// A level of status st, at path, that may not stand above a private folder, as the rule names it.
ForeignFolder refusedLevel(const std::string& path, const struct stat& st)
{
    const bool open = st.st_uid == 0 && ::geteuid() != 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    return {path, static_cast<unsigned>(st.st_uid),
            open ? ForeignFolder::Why::OthersMayWrite : ForeignFolder::Why::OtherUser};
}

// A level of another user's at or below a private folder.
ForeignFolder othersLevel(const std::string& path, uid_t owner)
{
    return {path, static_cast<unsigned>(owner), ForeignFolder::Why::OtherUser};
}

} // namespace

std::string foreignFolderText(const ForeignFolder& folder)
{
    const std::string owner = "user " + std::to_string(folder.owner);
    switch (folder.why) {
    case ForeignFolder::Why::OthersMayWrite:
        return "others may write " + folder.path + ", which belongs to " + owner
               + ": its owner mends that with chmod go-w " + folder.path;
    case ForeignFolder::Why::NotWritable:
        return folder.path + " belongs to " + owner
               + " and this user may not write it: the program's folder cannot be made there";
    case ForeignFolder::Why::OpenHome:
        return "others may write " + folder.path
               + ": another user could put a folder of theirs in the place of the program's folders there";
    case ForeignFolder::Why::StateRoot:
        return "the state root " + folder.path + " (" + kStateRootVariable + ") belongs to " + owner
               + ", not to this user";
    case ForeignFolder::Why::OtherUser:
        break;
    }
    return folder.path + " belongs to " + owner + ", not to this user";
}

bool mayStandAbovePrivateFolder(const struct stat& st)
{
    if (st.st_uid == ::geteuid())
        return true;
    const bool sticky = S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0;
    return st.st_uid == 0 && ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || sticky);
}

std::optional<ForeignFolder> levelRefusedAbove(const PrivatePlace& place)
{
    const std::string& path = place.absolute;
    const size_t home = homeLengthIn(path, place.rootLength);
    for (size_t end = home; end != 0 && end < place.rootLength; end = path.find('/', end + 1)) {
        const std::string level = path.substr(0, end);
        struct stat st {};
        if (!privateCheckStat(level, false, st))
            return std::nullopt;
        // A link stands for the folder it leads to, when it is itself the user's or root's.
        if (S_ISLNK(st.st_mode) && (st.st_uid == ::geteuid() || st.st_uid == 0)
            && !privateCheckStat(level, true, st))
            return std::nullopt;
        if (!mayStandAbovePrivateFolder(st))
            return refusedLevel(level, st);
    }
    return std::nullopt;
}

namespace detail {

std::error_code othersHold(const PrivatePlace& place)
{
    const std::string& path = place.absolute;
    if (const auto level = levelRefusedAbove(place))
        return refuseFor(*level); // a start under another user with this user's HOME, say
    for (size_t end = place.rootLength;; end = path.find('/', end + 1)) {
        const std::string level = path.substr(0, std::min(end, path.size()));
        struct stat st {};
        if (!privateCheckStat(level, false, st))
            return {};
        if (st.st_uid != ::geteuid())
            return refuseFor(othersLevel(level, st.st_uid));
        if (S_ISLNK(st.st_mode)) {
            if (end != place.rootLength)
                return {};
            // The private folder itself may be a link of the user's: the folder it leads to counts too.
            if (!privateCheckStat(level, true, st))
                return {};
            if (st.st_uid != ::geteuid())
                return refuseFor(othersLevel(level, st.st_uid));
        }
        if (end >= path.size())
            return {};
    }
}

} // namespace detail

namespace {


// How deep mending goes below the folder it starts at.
constexpr int kMaxMendDepth = 32;
// What a name moved aside gets added: ".foreign", then ".foreign.1" and on when that is taken.
constexpr std::string_view kAsideMark = ".foreign";
constexpr int kMaxAsideNames = 100;

// True for a name that mending gave something moved aside (it is not moved again).
bool isMovedAside(std::string_view name)
{
    while (!name.empty() && name.back() >= '0' && name.back() <= '9')
        name.remove_suffix(1);
    if (name.ends_with('.'))
        name.remove_suffix(1);
    return name.ends_with(kAsideMark);
}

// Moves what another user put at name in the open folder aside to a free name beside it, so that
// no store reads or writes through it, and says so on stderr.
void moveAside(int folder, const std::string& folderPath, const std::string& name, uid_t owner)
{
    const std::string path = joinPath(folderPath, name);
    for (int n = 0; n < kMaxAsideNames; ++n) {
        const std::string aside = name + std::string(kAsideMark) + (n == 0 ? "" : "." + std::to_string(n));
        if (::renameat2(folder, name.c_str(), folder, aside.c_str(), RENAME_NOREPLACE) == 0) {
            std::fprintf(stderr, "qelta: %s belongs to user %u, not to this user: moved aside to %s\n", path.c_str(),
                         static_cast<unsigned>(owner), aside.c_str());
            return;
        }
        if (errno != EEXIST)
            break;
    }
    std::fprintf(stderr, "qelta: %s belongs to user %u, not to this user, and cannot be moved aside: %s\n",
                 path.c_str(), static_cast<unsigned>(owner), std::strerror(errno));
}

// Takes from everything in the open folder, and then from the folder, what others may do, when the
// folder is this user's and others may use it; what another user put there is moved aside. The
// folder comes last: one that a stop left half mended is mended again next time.
void mendFolder(int folder, const std::string& folderPath, int depth)
{
    struct stat st {};
    if (::fstat(folder, &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & 077) == 0)
        return;
    // A descriptor of its own: reading the names moves its position and closedir closes it.
    const int listing = depth < kMaxMendDepth ? ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    DIR* dir = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (!dir && listing >= 0)
        ::close(listing);
    while (const dirent* entry = dir ? ::readdir(dir) : nullptr) {
        if (!isSingleComponent(entry->d_name))
            continue;
        struct stat inner {};
        if (::fstatat(folder, entry->d_name, &inner, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (inner.st_uid != ::geteuid()) {
            if (!isMovedAside(entry->d_name))
                moveAside(folder, folderPath, entry->d_name, inner.st_uid);
        } else if (S_ISDIR(inner.st_mode)) {
            const FileDescriptor child(openChildFolder(folder, entry->d_name));
            if (child.valid())
                mendFolder(child.get(), joinPath(folderPath, entry->d_name), depth + 1);
        } else if (S_ISREG(inner.st_mode) && (inner.st_mode & 077) != 0) {
            ::fchmodat(folder, entry->d_name, inner.st_mode & 07700, AT_SYMLINK_NOFOLLOW);
        }
    }
    if (dir)
        ::closedir(dir);
    ::fchmod(folder, st.st_mode & 07700);
}

// Mends the folder at a path as mendFolder does.
void mendFolderAt(const std::string& folder)
{
    // The folder itself may be reached through a link the user made; nothing below it is. One that
    // another user put in the folder's place is moved aside.
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && st.st_uid != ::geteuid()) {
        const std::string parent = parentPath(path);
        const FileDescriptor above(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (above.valid())
            moveAside(above.get(), parent, fileNameOf(path), st.st_uid);
        return;
    }
    const FileDescriptor top(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (top.valid())
        mendFolder(top.get(), path, 0);
}

} // namespace

void mendPrivateFolder(const std::string& folder)
{
    const auto place = privatePlaceOf(folder);
    // Only below a private folder that is this user's, in a home of this user's.
    if (place && !detail::othersHold(PrivatePlace{place->absolute.substr(0, place->rootLength), place->rootLength}))
        mendFolderAt(folder);
}

namespace {

// Says on stderr that a folder keeps the suite's folders from being used and is left as it is,
// and adds it to foreign (once).
void leaveForeign(std::vector<ForeignFolder>& foreign, const ForeignFolder& folder)
{
    if (std::any_of(foreign.begin(), foreign.end(), [&folder](const ForeignFolder& f) { return f.path == folder.path; }))
        return;
    std::fprintf(stderr, "qelta: %s: nothing is changed there\n", foreignFolderText(folder).c_str());
    foreign.push_back(folder);
}

// A home of the user's that others may write lets them put a folder of theirs in the place of one
// the suite's folders lie in: a home the suite made itself (the relocated root's) loses that
// write, any other is answered.
std::optional<ForeignFolder> guardOpenHome()
{
    std::string home = homeDirectory();
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    struct stat st {};
    if (::stat(home.c_str(), &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) == 0
        || (st.st_mode & S_ISVTX) != 0)
        return std::nullopt;
    if (const auto root = stateRoot(); root && home == *root + "/home") {
        keepOthersFromWriting(home);
        return std::nullopt;
    }
    return ForeignFolder{home, static_cast<unsigned>(st.st_uid), ForeignFolder::Why::OpenHome};
}

// The relocated root when it is another user's: a program run as root with a user's QELTA_ROOT
// (sudo -E) would make its folders there root's.
std::optional<ForeignFolder> foreignStateRoot()
{
    const auto root = stateRoot();
    struct stat st {};
    if (!root || ::stat(root->c_str(), &st) != 0 || st.st_uid == ::geteuid())
        return std::nullopt;
    return ForeignFolder{*root, static_cast<unsigned>(st.st_uid), ForeignFolder::Why::StateRoot};
}

} // namespace

std::vector<ForeignFolder> mendPrivateRoots()
{
    std::vector<ForeignFolder> foreign;
    if (const auto root = foreignStateRoot()) {
        std::fprintf(stderr, "qelta: %s: nothing is changed there, and the program ends\n",
                     foreignFolderText(*root).c_str());
        return {*root};
    }
    if (const auto home = guardOpenHome()) {
        std::fprintf(stderr, "qelta: %s\n", foreignFolderText(*home).c_str());
        foreign.push_back(*home);
    }
    std::vector<std::string> roots{userStateFolder()};
    for (const KnownFolder which : {KnownFolder::AppData, KnownFolder::LocalAppData})
        if (auto folder = knownFolder(which); folder && !folder->empty())
            roots.push_back(*folder);
    for (const std::string& root : roots) {
        const auto place = privatePlaceOf(root);
        if (!place)
            continue;
        const std::string& path = place->absolute;
        if (const auto level = levelRefusedAbove(*place)) {
            leaveForeign(foreign, *level);
            continue;
        }
        // From below the home (or from the private folder itself when it lies elsewhere) down to the
        // private folder: the levels above it are left to the rule, and lose writing by others when
        // they are the user's; a private folder of another user's is moved aside from a parent of
        // this user's and never entered.
        const size_t home = homeLengthIn(path, place->rootLength);
        std::vector<size_t> ends;
        for (size_t end = home == 0 ? place->rootLength : path.find('/', home + 1); end < place->rootLength;
             end = path.find('/', end + 1))
            ends.push_back(end);
        ends.push_back(place->rootLength);
        for (const size_t end : ends) {
            const std::string level = path.substr(0, end);
            struct stat st {};
            if (::lstat(level.c_str(), &st) != 0) {
                // The private folder cannot be made below a level this user may not write (one
                // root left behind, say): nothing could be saved.
                const std::string parent = parentPath(level);
                struct stat above {};
                if (errno == ENOENT && ::faccessat(AT_FDCWD, parent.c_str(), W_OK | X_OK, AT_EACCESS) != 0
                    && ::stat(parent.c_str(), &above) == 0)
                    leaveForeign(foreign, {parent, static_cast<unsigned>(above.st_uid),
                                           ForeignFolder::Why::NotWritable});
                break;
            }
            if (end == place->rootLength && st.st_uid != ::geteuid()) {
                const std::string parent = parentPath(level);
                struct stat above {};
                const FileDescriptor folder(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
                if (folder.valid() && ::fstat(folder.get(), &above) == 0 && above.st_uid == ::geteuid())
                    moveAside(folder.get(), parent, fileNameOf(level), st.st_uid);
                else
                    leaveForeign(foreign, othersLevel(level, st.st_uid));
                break;
            }
            if (S_ISLNK(st.st_mode))
                break; // a link the rule let stand: its owner sent the folder there
            keepOthersFromWriting(level);
        }
    }
    return foreign;
}

bool keepFolderPrivate(const std::string& path, std::error_code* error)
{
    std::string folder = path;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (!isDirectory(folder)) {
        if (!createDirectories(parentPath(folder), error))
            return false;
        if (::mkdir(folder.c_str(), kPrivateFolderMode) != 0 && errno != EEXIST) {
            setError(error, errno);
            return false;
        }
    }
    mendFolderAt(folder);
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()
        || (st.st_mode & 077) != 0) {
        setError(error, ::stat(folder.c_str(), &st) == 0 ? EACCES : errno);
        return false;
    }
    return true;
}


// What a scope keeps: the folder, the private folders, and the status of each level looked at that
// is the folder, lies above it or is a private folder (by path and by whether links were followed).
struct PrivateCheckScope::Memo {
    std::string folder;
    std::string machine;
    std::vector<std::string> roots;
    struct Status {
        struct stat st;
        int error; ///< errno of a failed look, else 0
    };
    std::vector<std::pair<std::string, Status>> seen[2]; // [follow]
    FileDescriptor held; ///< the folder, once holdPrivateFolder reached it
    Memo* outer = nullptr;

    bool keeps(const std::string& level) const
    {
        return atOrBelow(folder, level) || level == "/" || level == machine
            || std::find(roots.begin(), roots.end(), level) != roots.end();
    }
};

namespace {

thread_local PrivateCheckScope::Memo* currentMemo = nullptr;

// The private folders and the machine's state folder, as absolute paths.
void privateFolders(std::string& machine, std::vector<std::string>& roots)
{
    if (const PrivateCheckScope::Memo* memo = currentMemo) {
        machine = memo->machine;
        roots = memo->roots;
        return;
    }
    machine = lexicallyAbsolute(machineStateFolder());
    roots = {lexicallyAbsolute(userStateFolder())};
    for (const KnownFolder which : {KnownFolder::AppData, KnownFolder::LocalAppData})
        if (auto folder = knownFolder(which); folder && !folder->empty())
            roots.push_back(lexicallyAbsolute(*folder));
    std::erase(roots, "/"); // a root of "/" would take in every file
}

// The identity of the folder at path (links followed), when there is one.
std::optional<std::pair<dev_t, ino_t>> folderIdentity(const std::string& path)
{
    struct stat st {};
    if (!privateCheckStat(path, true, st) || !S_ISDIR(st.st_mode))
        return std::nullopt;
    return std::pair{st.st_dev, st.st_ino};
}

} // namespace

PrivateCheckScope::PrivateCheckScope(std::string_view folder) : memo_(std::make_unique<Memo>())
{
    privateFolders(memo_->machine, memo_->roots);
    memo_->folder = lexicallyAbsolute(folder);
    memo_->outer = currentMemo;
    currentMemo = memo_.get();
}

PrivateCheckScope::~PrivateCheckScope() { currentMemo = memo_->outer; }

bool privateCheckStat(const std::string& level, bool follow, struct stat& st)
{
    PrivateCheckScope::Memo* memo = currentMemo;
    if (!memo || !memo->keeps(level))
        return (follow ? ::stat(level.c_str(), &st) : ::lstat(level.c_str(), &st)) == 0;
    auto& seen = memo->seen[follow ? 1 : 0];
    const auto found = std::find_if(seen.begin(), seen.end(), [&](const auto& s) { return s.first == level; });
    if (found != seen.end()) {
        if (found->second.error != 0) {
            errno = found->second.error;
            return false;
        }
        st = found->second.st;
        return true;
    }
    PrivateCheckScope::Memo::Status status{};
    if ((follow ? ::stat(level.c_str(), &status.st) : ::lstat(level.c_str(), &status.st)) != 0) {
        status.error = errno;
        // The folder, or a level above it, that is not there yet may be made by the operation: it
        // is looked at again.
        if (atOrBelow(memo->folder, level))
            return false;
    }
    seen.emplace_back(level, status);
    st = status.st;
    errno = status.error;
    return status.error == 0;
}

std::optional<PrivatePlace> privatePlaceOf(std::string_view path)
{
    if (path.empty())
        return std::nullopt;
    PrivatePlace place{lexicallyAbsolute(path), 0};
    std::string machine;
    std::vector<std::string> roots;
    privateFolders(machine, roots);
    if (atOrBelow(place.absolute, machine))
        return std::nullopt;
    for (const std::string& root : roots)
        if (atOrBelow(place.absolute, root)) {
            place.rootLength = root.size();
            return place;
        }
    // The same folders under other names (a home reached through a link, or the real path of one):
    // the levels of the path, the longest first, are compared with the folders themselves.
    const auto rootId = folderIdentity("/");
    const auto machineId = folderIdentity(machine);
    std::vector<std::pair<dev_t, ino_t>> rootIds;
    for (const std::string& root : roots)
        if (auto id = folderIdentity(root); id && id != rootId)
            rootIds.push_back(*id);
    if (rootIds.empty())
        return std::nullopt;
    for (size_t end = place.absolute.size(); end > 1; end = place.absolute.rfind('/', end - 1)) {
        const auto id = folderIdentity(place.absolute.substr(0, end));
        if (!id)
            continue;
        if (id == machineId)
            return std::nullopt;
        if (std::find(rootIds.begin(), rootIds.end(), *id) != rootIds.end()) {
            place.rootLength = end;
            return place;
        }
    }
    return std::nullopt;
}

bool isPrivatePath(std::string_view path) { return privatePlaceOf(path).has_value(); }


namespace {

// Opens the level name below the open folder at, never through a link that is not the user's (nor,
// above the private folder, root's); above: the level stands above the private folder. Made when
// missing and make is set, with mode. Invalid when it cannot (errno).
FileDescriptor openLevel(int at, const std::string& name, bool above, bool make, mode_t mode, bool& made)
{
    made = false;
    int fd = openChildFolder(at, name);
    if (fd < 0 && errno == ENOENT && make) {
        made = ::mkdirat(at, name.c_str(), mode) == 0;
        if (made || errno == EEXIST)
            fd = openChildFolder(at, name);
    }
    if (fd < 0 && (errno == ELOOP || errno == ENOTDIR)) {
        const int error = errno;
        struct stat link {};
        if (::fstatat(at, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(link.st_mode)) {
            errno = error;
            return FileDescriptor();
        }
        if (link.st_uid != ::geteuid() && !(above && link.st_uid == 0)) {
            errno = EACCES;
            return FileDescriptor();
        }
        // A link of the user's own: the folder it leads to, checked as the level itself.
        fd = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    return FileDescriptor(fd);
}

} // namespace

FileDescriptor holdPrivateFolder(const PrivatePlace& place, size_t length, bool make, std::error_code* error)
{
    // Each failure sets why.
    const auto failed = [error](std::error_code why) {
        if (error)
            *error = why;
        return FileDescriptor();
    };
    const std::string& path = place.absolute;
    length = std::min(length, path.size());
    const std::string folder = path.substr(0, length);
    PrivateCheckScope::Memo* memo = currentMemo;
    FileDescriptor current;
    size_t at = 0; // how much of path current holds
    struct stat currentStatus {};
    bool known = false; // whether currentStatus is current's
    if (memo && memo->held.valid() && atOrBelow(folder, memo->folder)) {
        current.reset(::fcntl(memo->held.get(), F_DUPFD_CLOEXEC, 0));
        at = memo->folder.size();
    } else {
        // From the home, or from the folder the private folder lies in when it lies elsewhere.
        const size_t home = homeLengthIn(path, place.rootLength);
        at = home != 0 ? home : path.rfind('/', place.rootLength - 1);
        const std::string start = at == 0 ? std::string("/") : path.substr(0, at);
        current.reset(::open(start.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!current.valid() && errno == ENOENT && make && createDirectories(start))
            current.reset(::open(start.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        known = current.valid() && ::fstat(current.get(), &currentStatus) == 0;
        if (known && home != 0 && !mayStandAbovePrivateFolder(currentStatus))
            return failed(refuseFor(refusedLevel(start, currentStatus)));
    }
    if (!current.valid())
        return failed(systemError(errno));
    while (current.valid() && at < length) {
        const size_t end = std::min(path.find('/', at + 1), path.size());
        const std::string name = path.substr(at + 1, end - at - 1);
        const std::string level = path.substr(0, end);
        const bool above = end < place.rootLength;
        // Above the private folder a level is made as createDirectories makes one: the user's alone
        // only in a folder of the user's alone.
        const bool alone = !above
                           || ((known || ::fstat(current.get(), &currentStatus) == 0)
                               && currentStatus.st_uid == ::geteuid() && (currentStatus.st_mode & 077) == 0);
        bool made = false;
        FileDescriptor next = openLevel(current.get(), name, above, make, alone ? kPrivateFolderMode : 0755, made);
        struct stat st {};
        if (!next.valid()) {
            // A level that cannot be made keeps the system's reason.
            const int err = errno;
            if (err == EACCES && ::fstatat(current.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
                return failed(refuseFor(othersLevel(level, st.st_uid)));
            errno = err;
            return failed(systemError(err));
        }
        if (::fstat(next.get(), &st) != 0)
            return failed(systemError(errno));
        if (above ? !mayStandAbovePrivateFolder(st) : st.st_uid != ::geteuid())
            return failed(refuseFor(above ? refusedLevel(level, st) : othersLevel(level, st.st_uid)));
        if (made && alone && (st.st_mode & 07777) != kPrivateFolderMode)
            ::fchmod(next.get(), kPrivateFolderMode);
        current = std::move(next);
        currentStatus = st;
        known = true;
        at = end;
        if (memo && !memo->held.valid() && level == memo->folder)
            memo->held.reset(::fcntl(current.get(), F_DUPFD_CLOEXEC, 0));
    }
    return current;
}

HeldPlace holdPlaceOf(std::string_view path, bool make)
{
    HeldPlace held;
    const auto place = privatePlaceOf(path);
    if (!place)
        return held;
    held.inPrivateArea = true;
    const size_t slash = place->absolute.rfind('/');
    held.name = place->absolute.substr(slash + 1);
    held.folder = holdPrivateFolder(*place, slash, make, &held.error);
    if (!held.folder.valid())
        return held;
    struct stat st {};
    if (::fstatat(held.folder.get(), held.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return held; // nothing there yet
    if (st.st_uid != ::geteuid()) {
        held.error = refuseFor(othersLevel(place->absolute, st.st_uid));
        held.folder.reset();
    } else {
        held.ownLink = S_ISLNK(st.st_mode);
    }
    return held;
}

} // namespace platform
