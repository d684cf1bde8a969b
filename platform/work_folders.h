// Work folders in the temporary folder: a program's files of one run (page images, job streams,
// converted pages) live in one folder of its own, "<prefix><pid>-XXXXXX", only its user may enter.
// A later start takes away the folder of a run that ended without removing it (a crash, a kill),
// and only when it holds nothing but what the program makes there: nothing else in the temporary
// folder is ever removed, whatever its name.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace platform {

/// Makes a new work folder "<folder>/<prefix><pid>-XXXXXX" of this process, this user's alone
/// (0700); its path. Nothing (error set) when it cannot be made.
std::optional<std::string> makeWorkFolder(const std::string& folder, std::string_view prefix,
                                          std::error_code* error = nullptr);

/// Whether a name in the work folder of the process pid is one the program makes there.
using WorkFileNames = std::function<bool(std::string_view name, long pid)>;

/// Removes this process's work folder at path with what it holds, when that is nothing but files
/// whose names ours takes. Otherwise nothing of it is removed and stderr names the folder and why
/// it stays. True when the folder is gone.
bool removeWorkFolder(const std::string& path, const WorkFileNames& ours);

/// Removes from folder the work folders "<prefix><pid>-XXXXXX" that runs left when they ended: one
/// is taken only when its process has ended, it is this user's own folder (not a link) that only
/// this user may enter, and it holds nothing but files whose names ours takes. A folder so named
/// that is this user's and of an ended process but holds anything else is left and named on stderr.
void removeEndedWorkFolders(const std::string& folder, std::string_view prefix, const WorkFileNames& ours);

} // namespace platform
