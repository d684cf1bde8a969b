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

/// Why the private area's rule refused the path of this thread's last check ("<level> belongs to
/// user N, not to this user"); empty when that check let the path be used.
std::string privateAreaRefusal();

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

/// What platform/files.cpp and the private area's rule share.
namespace detail {

inline constexpr mode_t kPrivateFileMode = 0600;   ///< what the suite makes in the private area: the user's alone
inline constexpr mode_t kPrivateFolderMode = 0700;

/// True when another user holds a level of place, or a level above its private folder may not
/// stand there (see levelRefusedAbove); errno is then EACCES and privateAreaRefusal tells why.
bool othersHold(const PrivatePlace& place);

/// A single path component: not empty, no separator, neither "." nor "..".
bool isSingleComponent(std::string_view name);

/// Opens the folder name in the open folder parent, never through a link.
int openChildFolder(int parent, const std::string& name);

/// Sets *error (when given) to the error err.
void setError(std::error_code* error, int err);

} // namespace detail

} // namespace platform
