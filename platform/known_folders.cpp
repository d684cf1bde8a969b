/*
 * Resolves the user's and the machine's well-known folders from XDG environment variables, the
 * user-dirs.dirs file and home-relative defaults, and sends every lookup through a replaceable
 * provider. knownFolder reads the installed provider under a mutex and falls back to a static
 * XdgFolderProvider when none is installed. Under a relocated state root, environment variables
 * and user-dirs.dirs are ignored.
 */
#include "platform/known_folders.h"

#include "platform/files.h"
#include "platform/state.h"
#include "platform/text.h"

#include <cstdlib>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::mutex providerMutex;
std::shared_ptr<const FolderProvider> currentProvider;

std::string xdgOr(const char* variable, const std::string& fallback)
{
    if (stateRoot()) // relocated: ignore the caller's environment entirely
        return fallback;
    const char* v = std::getenv(variable);
    // Only absolute values count: an unset, empty or relative variable gives the fallback, so
    // XDG_DATA_HOME=data yields home + "/.local/share".
    return (v && v[0] == '/') ? std::string(v) : fallback;
}

std::string withoutTrailingSlash(std::string s)
{
    // Stops at one byte so "/" survives, while "/tmp//" becomes "/tmp".
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

// XDG_DOCUMENTS_DIR from user-dirs.dirs: a line XDG_DOCUMENTS_DIR="$HOME/Documents".
std::optional<std::string> documentsFromUserDirs(const std::string& home)
{
    const std::string config = xdgOr("XDG_CONFIG_HOME", home + "/.config");
    std::string text;
    if (readFile(config + "/user-dirs.dirs", text, 64 * 1024) != ReadStatus::Ok)
        return std::nullopt;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string_view line = trimBlanks(std::string_view(text).substr(pos, end - pos));
        // Past the last line pos exceeds text.size() and the loop ends.
        pos = end + 1;
        constexpr std::string_view key = "XDG_DOCUMENTS_DIR=";
        if (!line.starts_with(key))
            continue;
        std::string_view value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        std::string path(value);
        // With home "/home/u", "$HOME/Documents" becomes "/home/u/Documents"; a non-absolute
        // result is skipped and later lines are tried.
        if (path.starts_with("$HOME"))
            path = home + path.substr(5);
        if (!path.empty() && path[0] == '/')
            return withoutTrailingSlash(path);
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> XdgFolderProvider::folder(KnownFolder which) const
{
    const std::string home = homeDirectory();
    switch (which) {
    case KnownFolder::AppData:
        return withoutTrailingSlash(xdgOr("XDG_DATA_HOME", home + "/.local/share"));
    case KnownFolder::LocalAppData:
        return withoutTrailingSlash(xdgOr("XDG_STATE_HOME", home + "/.local/state"));
    case KnownFolder::CommonAppData:
        return machineStateFolder() + "/common";
    case KnownFolder::Documents:
        if (!stateRoot())
            if (auto d = documentsFromUserDirs(home))
                return d;
        return home + "/Documents";
    case KnownFolder::Temp:
        if (auto root = stateRoot())
            return *root + "/tmp";
        return withoutTrailingSlash(xdgOr("TMPDIR", "/tmp"));
    }
    // Reached only for a value outside the listed enumerators.
    return std::nullopt;
}

std::optional<std::string> knownFolder(KnownFolder which)
{
    std::shared_ptr<const FolderProvider> provider;
    {
        std::lock_guard lock(providerMutex);
        // Copying the shared_ptr under the lock keeps the provider alive for this call even if
        // setFolderProvider replaces it, and lets folder() run unlocked.
        provider = currentProvider;
    }
    if (!provider) {
        static const XdgFolderProvider xdg;
        return xdg.folder(which);
    }
    return provider->folder(which);
}

std::shared_ptr<const FolderProvider> setFolderProvider(std::shared_ptr<const FolderProvider> provider)
{
    std::lock_guard lock(providerMutex);
    auto previous = std::move(currentProvider);
    // A null provider makes knownFolder fall back to the static XDG provider.
    currentProvider = std::move(provider);
    return previous;
}

} // namespace platform
