#include "common/work_files.h"

#include "platform/files.h"
#include "platform/known_folders.h"
#include "platform/process.h"

#include <charconv>
#include <sys/stat.h>
#include <unistd.h>

std::string WorkFilePrefix() { return "FAX" + std::to_string(::getpid()) + "-"; }

void RemoveStaleWorkFiles()
{
    const auto folder = platform::knownFolder(platform::KnownFolder::Temp);
    if (!folder)
        return;
    for (const std::string& name : platform::listFiles(*folder, "FAX*-*")) {
        // "FAX<pid>-": a process that is gone (not one of another user's, nor one whose id is
        // taken again by a process that lives) left the file.
        pid_t pid = 0;
        const char* digits = name.data() + 3;
        const auto [end, error] = std::from_chars(digits, name.data() + name.size(), pid);
        if (name.compare(0, 3, "FAX") != 0 || error != std::errc() || end == digits || *end != '-' || pid <= 0
            || pid == ::getpid() || !platform::processGone(pid))
            continue;
        const std::string path = platform::joinPath(*folder, name);
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
            ::unlink(path.c_str());
    }
}
