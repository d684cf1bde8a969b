/*
 * Keeps one work folder per process in the temporary folder, with its name guarded by a mutex.
 * WorkFolder makes the folder on first need and reuses it while the temporary folder stays the
 * same. RemoveWorkFolder deletes it on request or at exit, and RemoveStaleWorkFiles clears the
 * folders of ended processes. Both removals pass IsWorkFileName, so only names with the owning
 * process's "FAX<pid>-" prefix count as work files.
 */
#include "common/work_files.h"

#include "platform/files.h"
#include "platform/known_folders.h"
#include "platform/text.h"
#include "platform/work_folders.h"

#include <cstdlib>
#include <mutex>
#include <unistd.h>

namespace {

// Passed both when making a folder and when sweeping ended ones, so both always use the same
// prefix.
constexpr std::string_view kWorkFolderPrefix = "qelta-send-";

std::mutex workFolderMutex;
// Empty while no folder has been made, or after a successful removal.
std::string workFolder; // this process's, once made

std::string ProcessPrefix(long pid) { return "FAX" + std::to_string(pid) + "-"; }

// The names a send makes in its work folder: its work files, and the temporaries of their
// replacements beside them.
bool IsWorkFileName(std::string_view name, long pid)
{
    // A leading dot marks the temporary of a replacement, so ".FAX123-page1" is matched against
    // "FAX123-" just like its work file.
    if (name.starts_with('.'))
        name.remove_prefix(1);
    return name.starts_with(ProcessPrefix(pid));
}

} // namespace

std::string WorkFilePrefix() { return ProcessPrefix(::getpid()); }

std::optional<std::string> WorkFolder(std::error_code* error)
{
    const std::lock_guard lock(workFolderMutex);
    const auto temp = platform::knownFolder(platform::KnownFolder::Temp);
    if (!temp) {
        if (error)
            *error = std::make_error_code(std::errc::no_such_file_or_directory);
        return std::nullopt;
    }
    // The one made before, while the temporary folder is still the one it lies in.
    if (!workFolder.empty() && platform::parentPath(workFolder) == platform::parentPath(platform::joinPath(*temp, kWorkFolderPrefix))
        && platform::isDirectory(workFolder))
        return workFolder;
    // Makes the temporary folder too when it is missing; the platform call fills error on failure.
    if (!platform::createDirectories(*temp, error))
        return std::nullopt;
    auto made = platform::makeWorkFolder(*temp, kWorkFolderPrefix, error);
    if (!made)
        return std::nullopt;
    // The static makes the registration happen once, on the first successful make, however often
    // the folder is made again later.
    static const bool removedAtExit = std::atexit(RemoveWorkFolder) == 0;
    (void)removedAtExit;
    // Stored only on success, so a failed attempt keeps the earlier name, if there was one.
    workFolder = *made;
    return made;
}

std::string NoWorkFolderText()
{
    const auto temp = platform::knownFolder(platform::KnownFolder::Temp);
    return "no work folder can be made in the temporary folder" + (temp ? " " + platform::quotedName(*temp) : "");
}

void RemoveWorkFolder()
{
    const std::lock_guard lock(workFolderMutex);
    // The name is forgotten only when the removal reports success, so a later call tries again.
    if (!workFolder.empty() && platform::removeWorkFolder(workFolder, IsWorkFileName))
        workFolder.clear();
}

void RemoveStaleWorkFiles()
{
    if (const auto temp = platform::knownFolder(platform::KnownFolder::Temp))
        platform::removeEndedWorkFolders(*temp, kWorkFolderPrefix, IsWorkFileName);
}
