/*
 * Keeps each taken notice as a file of its raw bytes, named so that a plain sort gives arrival
 * order, and renames it once its pop-up was shown. Keep returns the name that Remove, MarkShown
 * and KeptAt later take. At start, LoadAll first clears half-written files, then returns the whole
 * notices, shown or not, oldest first.
 */
#include "resultmonitor/pending_notices.h"

#include "platform/files.h"
#include "platform/known_folders.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>

namespace {

constexpr const char* kPendingSuffix = ".notice";
constexpr const char* kShownSuffix = ".shown";

} // namespace

CPendingNotices::CPendingNotices(std::string strFolder) : m_strFolder(std::move(strFolder)) {}

std::string CPendingNotices::DefaultFolder()
{
    const auto folder = platform::knownFolder(platform::KnownFolder::LocalAppData);
    return folder ? platform::joinPath(platform::joinPath(*folder, "resultmonitor"), "pending") : std::string();
}

std::string CPendingNotices::Keep(const CJobResultNotice& notice)
{
    // With no folder, or one that cannot be made, nothing is kept, and the empty name tells the
    // caller so.
    if (m_strFolder.empty() || !platform::createDirectories(m_strFolder))
        return {};
    // Names sort in the order the notices came: the time they came, then a counter of this run.
    const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
                         std::chrono::system_clock::now().time_since_epoch()).count();
    char name[64];
    // Both fields are zero-padded to a fixed width, so text order equals number order: 12345
    // microseconds with counter 1 gives 00000000000000012345-00000001.notice.
    std::snprintf(name, sizeof name, "%020lld-%08llu%s", static_cast<long long>(now), ++m_nSequence % 100000000ULL,
                  kPendingSuffix);
    const auto& bytes = notice.GetBytes();
    if (!platform::writeFileAtomic(platform::joinPath(m_strFolder, name),
                                   std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())))
        return {};
    return name;
}

void CPendingNotices::Remove(const std::string& strName)
{
    if (!m_strFolder.empty() && !strName.empty())
        platform::removeFile(platform::joinPath(m_strFolder, strName));
}

std::string CPendingNotices::MarkShown(const std::string& strName)
{
    const std::string_view suffix = kPendingSuffix;
    // A name without the pending suffix, such as one already marked shown, comes back unchanged.
    if (m_strFolder.empty() || !strName.ends_with(suffix))
        return strName;
    const std::string shown = strName.substr(0, strName.size() - suffix.size()) + kShownSuffix;
    const platform::HeldFolder folder = platform::HeldFolder::reach(m_strFolder);
    return folder.rename(strName, shown) ? shown : strName;
}

std::optional<std::chrono::system_clock::time_point> CPendingNotices::KeptAt(const std::string& strName)
{
    // The first 20 digits are the microseconds since the epoch when it came (see Keep).
    constexpr size_t kDigits = 20;
    long long micros = 0;
    if (strName.size() < kDigits)
        return std::nullopt;
    // Example: 00000000000000012345-00000001.notice gives 12345 microseconds; a name whose first
    // 20 characters are not all digits gives nothing.
    const auto [end, error] = std::from_chars(strName.data(), strName.data() + kDigits, micros);
    if (error != std::errc() || end != strName.data() + kDigits || micros < 0)
        return std::nullopt;
    return std::chrono::system_clock::time_point(std::chrono::microseconds(micros));
}

std::vector<CKeptNotice> CPendingNotices::LoadAll()
{
    std::vector<CKeptNotice> kept;
    if (m_strFolder.empty() || !platform::isDirectory(m_strFolder))
        return kept;
    // What a writer killed mid-write left (no writer runs while a monitor starts).
    for (const std::string& name : platform::listFiles(m_strFolder, ".*"))
        platform::removeFile(platform::joinPath(m_strFolder, name));
    std::vector<std::string> names = platform::listFiles(m_strFolder, std::string("*") + kPendingSuffix);
    for (std::string& name : platform::listFiles(m_strFolder, std::string("*") + kShownSuffix))
        names.push_back(std::move(name));
    // Pending and shown names share the same time-and-counter prefix, so one sort orders both
    // kinds by arrival.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        // Files past the limit are neither read nor removed, so they stay for a later start.
        if (kept.size() >= kMaxKeptNotices)
            break;
        const std::string path = platform::joinPath(m_strFolder, name);
        std::string bytes;
        // A failed read and a wrong length both count as not a whole notice.
        if (platform::readFile(path, bytes, kJobResultNoticeBytes) != platform::ReadStatus::Ok
            || bytes.size() != kJobResultNoticeBytes) {
            platform::removeFile(path);
            continue;
        }
        // The shown flag comes from the file's suffix alone.
        kept.push_back({name, std::make_shared<const CJobResultNotice>(bytes.data()), name.ends_with(kShownSuffix)});
    }
    return kept;
}
