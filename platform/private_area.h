// The user's private area: the folders where the suite keeps what only the user may read (the
// hive's folder and the application data folders), the rule for the levels such a folder lies
// below, and how the file functions of platform/files.h reach what lies there.
#pragma once

#include "platform/files.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace platform {

/// True when path lies in the user's private area: the folder of the user's registry hive, or at or
/// below the user's application data folders (KnownFolder::AppData and KnownFolder::LocalAppData),
/// never in the machine's state folder. What the suite makes there only this user may read. A
/// relative path counts from the working folder. The folders are compared as folders, so a home
/// reached through a link and its real path count alike; links below them are not followed.
bool isPrivatePath(std::string_view path);

/// Where a path lies in the private area: its absolute form (".", ".." and empty levels taken out)
/// and the length of the leading part of it that is the private folder it lies in.
struct PrivatePlace {
    std::string absolute;
    size_t rootLength = 0;
};

/// The place of path in the private area, or nothing when it lies outside (see isPrivatePath).
std::optional<PrivatePlace> privatePlaceOf(std::string_view path);

/// Whether a folder of this status may stand above a private folder, as the home or a level
/// between the home and the private folder: it is this user's, or root's and neither group nor
/// others may write it (a sticky folder aside, where nobody renames what is not theirs). Another
/// user's level could be swapped for one of theirs, and so could any level others may write.
bool mayStandAbovePrivateFolder(const struct stat& st);

/// The first level from the home down to the private folder of place (the folder itself not
/// counted) that may not stand above it, and its owner; nothing when every level may.
std::optional<ForeignFolder> levelRefusedAbove(const PrivatePlace& place);

/// For one operation on the files of a folder: while it lives, the calling thread's private-area
/// checks (privatePlaceOf, and those of the file functions of platform/files.h) look at the folder,
/// the levels above it and the private folders once, as they were when first looked at; the levels
/// below the folder are looked at on every check. The folder, once reached, is held open, and the
/// files below it are reached from it. The levels above a store's folder do not change within one
/// of its operations, so each file the operation opens is checked at the cost of its own levels.
/// Scopes nest on a thread; the innermost one holds.
class PrivateCheckScope {
public:
    explicit PrivateCheckScope(std::string_view folder);
    ~PrivateCheckScope();
    PrivateCheckScope(const PrivateCheckScope&) = delete;
    PrivateCheckScope& operator=(const PrivateCheckScope&) = delete;

    struct Memo;

private:
    std::unique_ptr<Memo> memo_;
};

/// The status of one level of a path as a private-area check sees it (lstat(2) when follow is false,
/// else stat(2)), through the innermost PrivateCheckScope. False when there is none.
bool privateCheckStat(const std::string& level, bool follow, struct stat& st);

/// The folder at the first length bytes of place.absolute, reached from the home (or from the
/// folder the private folder lies in, when it lies elsewhere) one level at a time with openat(2)
/// and O_NOFOLLOW, each level's owner and mode checked on its descriptor: the home and the levels
/// above the private folder as mayStandAbovePrivateFolder has it, the private folder and what lies
/// below it this user's. A link is followed only when it is the user's own (above the private
/// folder root's too), and the folder it leads to is checked as the level itself. So what is done
/// in the folder stays there even when a level of its path is swapped meanwhile. make: missing
/// levels are made (from the private folder on 0700, above it as createDirectories makes them).
/// Within a PrivateCheckScope its folder, once reached, is held, and what lies below it is reached
/// from there. Invalid when it cannot: errno, and error (when given) set to why. A refusal by the
/// rule is errno EACCES, and error is then the rule's own, whose message names the level and its
/// owner ("<level> belongs to user N, not to this user") and which equals
/// std::errc::permission_denied; any other failure is the system's errno.
FileDescriptor holdPrivateFolder(const PrivatePlace& place, size_t length, bool make,
                                 std::error_code* error = nullptr);

/// A path as the file functions reach it: in the private area the folder it lies in, held as
/// holdPrivateFolder holds it, and its last component; elsewhere nothing is held.
struct HeldPlace {
    bool inPrivateArea = false;
    FileDescriptor folder; ///< in the private area, invalid when the folder cannot be used (see error)
    std::error_code error; ///< why folder is invalid, as holdPrivateFolder gives it
    std::string name;
    bool ownLink = false; ///< the last component is a link of the user's own, which may be followed
};

/// The place of path: the folder it lies in held (made first when make is set), and its last
/// component looked at: another user's there is refused (EACCES) as a level is.
HeldPlace holdPlaceOf(std::string_view path, bool make = false);

/// What platform/files.cpp and the private area's rule share.
namespace detail {

inline constexpr mode_t kPrivateFileMode = 0600;   ///< what the suite makes in the private area: the user's alone
inline constexpr mode_t kPrivateFolderMode = 0700;

/// The rule's refusal (see holdPrivateFolder) when another user holds a level of place, or a level
/// above its private folder may not stand there (see levelRefusedAbove); errno is then EACCES.
/// Empty when neither holds.
std::error_code othersHold(const PrivatePlace& place);

/// A single path component: not empty, no separator, neither "." nor "..".
bool isSingleComponent(std::string_view name);

/// Opens the folder name in the open folder parent, never through a link.
int openChildFolder(int parent, const std::string& name);

/// Sets *error (when given) to the error err.
void setError(std::error_code* error, int err);

} // namespace detail

} // namespace platform
