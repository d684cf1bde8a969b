/*
 * Resolves the suite's per-user data folders from shell folders, the install tag file and product
 * registry values, storing built defaults back into HKCU and creating missing folders on first
 * use. GetDataBaseFolder walks a fixed chain of shell folders through LoadShellFolderPath, falling
 * back to the temporary folder. GetUserDataDirectory and GetCoverFolder join that base with
 * GetCompanyName and a fixed tail. CoverFolderOfValue reduces a cover setting to a folder ending
 * in "/". MendUserFolders collects the private folders and has the platform mend each one, unless
 * a foreign state root ends the program.
 */
#include "common/data_folders.h"

#include "common/registry_helper.h"
#include "platform/files.h"
#include "platform/ini.h"
#include "platform/known_folders.h"
#include "platform/state.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace {

// Only these four identifiers map to a known folder; any other value gives nullopt, so
// LoadShellFolderPath returns 0.
std::optional<platform::KnownFolder> folderFor(int csidl)
{
    switch (csidl) {
    case CSIDL_APPDATA:
        return platform::KnownFolder::AppData;
    case CSIDL_COMMON_APPDATA:
        return platform::KnownFolder::CommonAppData;
    case CSIDL_LOCAL_APPDATA:
        return platform::KnownFolder::LocalAppData;
    case CSIDL_PERSONAL:
        return platform::KnownFolder::Documents;
    default:
        return std::nullopt;
    }
}

// Copies text into buffer when it fits with its terminator; otherwise leaves an empty buffer.
int copyIfFits(const std::string& text, char* buffer, size_t size)
{
    if (!buffer || size == 0)
        return 0;
    // The terminator needs one more byte: with size 10, a 9-character text fits but a 10-character
    // one is rejected.
    if (text.size() >= size) {
        buffer[0] = '\0';
        return 0;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return 1;
}

// The cover sheet folder setting.
constexpr const char* kCoverFolderValue = "CvrFile";

} // namespace

int LoadShellFolderPath(char* buffer, size_t size, int csidl)
{
    if (!buffer || size == 0)
        return 0;
    // Cleared first so that every later 0 return leaves an empty buffer.
    buffer[0] = '\0';
    const auto which = folderFor(csidl);
    const auto path = which ? platform::knownFolder(*which) : std::nullopt;
    if (!path || path->empty())
        return 0;
    // Unlike copyIfFits, this truncates and still returns 1: with size 8 and a 12-character path,
    // n is 7 and the first 7 characters are kept.
    const size_t n = path->size() < size ? path->size() : size - 1;
    std::memcpy(buffer, path->data(), n);
    buffer[n] = '\0';
    return 1;
}

int GetDataBaseFolder(char* buffer, size_t size)
{
    if (!buffer || size == 0)
        return 0;
    std::optional<std::string> found;
    // The order sets priority; the first identifier whose folder resolves to a non-empty path
    // wins.
    for (int csidl : {CSIDL_APPDATA, CSIDL_COMMON_APPDATA, CSIDL_LOCAL_APPDATA, CSIDL_PERSONAL}) {
        char path[4096];
        if (LoadShellFolderPath(path, sizeof path, csidl)) {
            found = path;
            break;
        }
    }
    if (!found)
        found = platform::knownFolder(platform::KnownFolder::Temp);
    if (!found || found->empty()) {
        buffer[0] = '\0';
        return 0;
    }
    // Strips one trailing separator but leaves a lone root "/" intact, so "/home/u/.config/"
    // becomes "/home/u/.config".
    if (found->size() > 1 && (found->back() == '/' || found->back() == '\\'))
        found->pop_back();
    // A base too long for the caller's buffer yields 0 and an empty buffer, never a cut path.
    return copyIfFits(*found, buffer, size);
}

std::string GetCompanyName()
{
    const CRegistryHelper machine(HKEY_LOCAL_MACHINE, kProductKeyPrefix);
    // The install directory is concatenated without a separator, so it must end in one; when the
    // value is unset, the name stays the relative "DATA.TAG".
    const std::string tagFile = machine.ReadString(kProductSubkey, "TQL Directory", "") + "DATA.TAG";
    char company[kMaxPathBytes];
    // The empty default makes a missing file, section or key give an empty company name.
    platform::readProfileString("TagInfo", "Company", "", company, sizeof company, tagFile);
    return company;
}

std::string GetUserDataDirectory(const char* valueName, const char* tail)
{
    const CRegistryHelper user(HKEY_CURRENT_USER, kProductKeyPrefix);
    std::string directory = platform::nativePath(user.ReadString(kProductSubkey, valueName, ""));
    if (directory.empty()) {
        char base[kMaxPathBytes];
        // No base folder means an empty result and nothing stored. Otherwise substr(1) drops the
        // tail's leading "/" so joinPath gets a relative part: "/qelta/phonebook" becomes
        // "qelta/phonebook".
        if (!GetDataBaseFolder(base, sizeof base))
            return {};
        // An empty company name leaves no empty level (and so no doubled separator) behind.
        directory = platform::joinPath(platform::joinPath(base, GetCompanyName()), std::string_view(tail).substr(1));
        // Stored back so later calls read the folder from the registry and skip the base folder
        // lookup.
        user.WriteString(kProductSubkey, valueName, directory);
    }
    if (!platform::pathExists(directory))
        platform::createDirectories(directory); // a failure shows in the caller's first file operation
    return directory;
}

std::string GetPhoneBookDirectory() { return GetUserDataDirectory("PhonebookDirectory", "/qelta/phonebook"); }

std::string CoverFolderOfValue(const std::string& strValue)
{
    std::string value;
    // Runs of "/" collapse to one, so "a//b///c" becomes "a/b/c".
    for (const char c : platform::nativePath(strValue))
        if (c != '/' || value.empty() || value.back() != '/')
            value += c;
    if (value.empty())
        return {};
    // "x/cvr/" names itself, "x/cvr/s.cvr" gives "x/cvr/", and a bare "s.cvr" gives "./".
    if (value.back() == '/')
        return value;
    const size_t slash = value.rfind('/');
    return slash == std::string::npos ? std::string("./") : value.substr(0, slash + 1);
}

std::string GetCoverFolder()
{
    const CRegistryHelper user(HKEY_CURRENT_USER, kProductKeyPrefix);
    std::string value = user.ReadString(kProductSubkey, kCoverFolderValue, "");
    if (value.empty()) {
        // The machine value and the built default are both copied into HKCU below, so later calls
        // find the value in HKCU.
        value = CRegistryHelper(HKEY_LOCAL_MACHINE, kProductKeyPrefix).ReadString(kProductSubkey, kCoverFolderValue, "");
        if (value.empty()) {
            // The default names the cover folder itself (its trailing "/").
            char base[kMaxPathBytes];
            if (!GetDataBaseFolder(base, sizeof base))
                return {};
            value = platform::joinPath(platform::joinPath(base, GetCompanyName()), "qelta/cvrfile/");
        }
        user.WriteString(kProductSubkey, kCoverFolderValue, value);
    }
    // Made on first use, so that the editor's first sheet lands where the wizard lists.
    const std::string folder = CoverFolderOfValue(value);
    if (!platform::pathExists(folder))
        platform::createDirectories(folder); // a failure shows as an empty list or a failed save
    return folder;
}

std::string ReadCoverFolder()
{
    // Writes no registry value and creates no folder; an unset setting gives an empty string.
    return CoverFolderOfValue(
        CRegistryHelper(HKEY_CURRENT_USER, kProductKeyPrefix).ReadString(kProductSubkey, kCoverFolderValue, ""));
}

std::string CoverWorkFolderOf(const std::string& coverFolder)
{
    if (coverFolder.empty())
        return {};
    // "/d/cvr/" and "/d/cvr" both give "/d/cvr/TMP".
    return coverFolder.back() == '/' ? coverFolder + "TMP" : coverFolder + "/TMP";
}

bool EndsTheProgram(const std::vector<platform::ForeignFolder>& foreign)
{
    return std::any_of(foreign.begin(), foreign.end(), [](const platform::ForeignFolder& folder) {
        // Only a StateRoot entry ends the program; entries with other reasons are only returned.
        return folder.why == platform::ForeignFolder::Why::StateRoot;
    });
}

std::vector<platform::ForeignFolder> MendUserFolders()
{
    std::vector<platform::ForeignFolder> foreign = platform::mendPrivateRoots();
    // Returning before the list below is built leaves every folder untouched.
    if (EndsTheProgram(foreign))
        return foreign; // nothing of another user's is touched
    // Entries may repeat, for example a registry value that names the default folder; nothing
    // removes duplicates, and empty entries from unset values are skipped at the loop.
    std::vector<std::string> folders{platform::userStateFolder()};
    char base[kMaxPathBytes];
    if (GetDataBaseFolder(base, sizeof base)) {
        const std::string company = platform::joinPath(base, GetCompanyName());
        folders.push_back(platform::joinPath(company, "qelta")); // phone books, sending log, cover sheets
    }
    // Where the settings put the phone books or the sending log elsewhere in the private area.
    const CRegistryHelper user(HKEY_CURRENT_USER, kProductKeyPrefix);
    for (const char* value : {"PhonebookDirectory", "LogDirectory"})
        folders.push_back(platform::nativePath(user.ReadString(kProductSubkey, value, "")));
    // The local folders of the result monitor's kept notices, of the notice library's remembered
    // port and of the cover pictures.
    if (const auto local = platform::knownFolder(platform::KnownFolder::LocalAppData))
        for (const char* name : {"resultmonitor", "noticelib", "qelta"})
            folders.push_back(platform::joinPath(*local, name));
    for (const std::string& folder : folders)
        if (!folder.empty())
            platform::mendPrivateFolder(folder);
    // The result holds only what mendPrivateRoots reported; mending the folders adds nothing to
    // it.
    return foreign;
}

std::string JobOutputFile()
{
    const CRegistryHelper machine(HKEY_LOCAL_MACHINE, kProductKeyPrefix);
    // Unlike the folder settings, no default is built or stored, and no folder is made.
    return platform::nativePath(machine.ReadString(kProductSubkey, "FileOutput", ""));
}
