#include "sendlog/sending_mark.h"

#include "common/data_folders.h"
#include "platform/known_folders.h"
#include "platform/private_area.h"
#include "platform/text.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fcntl.h>

namespace sendlog {

namespace {

constexpr const char* kMarkName = "sending";
// Where a mark is made and locked first, so that no start finds it unlocked.
constexpr const char* kMadeName = "sending.new";
// Where a mark that cannot be removed after the hand-over goes: a name no start looks at.
constexpr const char* kSentName = "sent";
// What a mark holds once its job was handed over, when it can neither go nor be renamed; a mark
// being sent is empty.
constexpr std::string_view kHandedOver = "handed over\n";

} // namespace

std::string LogDirectory() { return GetUserDataDirectory("LogDirectory", "/qelta/logs"); }

std::string EntryName(int32_t id)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08x", static_cast<unsigned>(id));
    return buf;
}

bool SendingMark::Set(int32_t id)
{
    Clear();
    const std::string dir = LogDirectory();
    if (dir.empty() || id <= 0)
        return false;
    const std::string path = platform::joinPath(dir, EntryName(id));
    platform::HeldFolder entry = platform::HeldFolder::reach(path);
    platform::FileDescriptor file = entry.createNewFile(kMadeName);
    if (!file.valid())
        return false;
    if (!platform::lockWithoutWaiting(file.get(), F_WRLCK) || !entry.rename(kMadeName, kMarkName) || !entry.flush()) {
        entry.removeRegularFile(kMadeName);
        entry.removeRegularFile(kMarkName);
        return false;
    }
    m_strEntry = path;
    m_entry = std::move(entry);
    m_file = std::move(file);
    return true;
}

std::string SendingMark::Clear()
{
    if (!m_file.valid() || !m_entry)
        return {};
    // The file goes while it is locked: a start that locks it afterwards finds it unlinked. Its
    // going reaches the storage device too, so that a power loss after the hand-over never brings
    // the mark back and the entry of a sent job with it.
    std::string stayed;
    if (m_entry->removeRegularFile(kMarkName)) {
        m_entry->flush();
    } else if (errno != ENOENT) { // a mark gone with its entry is no fault
        const std::string reason = platform::systemErrorText();
        const std::string mark = platform::quotedName(platform::joinPath(m_strEntry, kMarkName));
        stayed = "the mark " + mark + " of a sent job's sending log entry could not be removed (" + reason + "): ";
        if (m_entry->rename(kMarkName, kSentName)) {
            m_entry->flush();
            stayed += "it stays as " + platform::quotedName(platform::joinPath(m_strEntry, kSentName))
                      + ", and the entry stays in the log";
        } else if (platform::writeAllAt(m_file.get(), kHandedOver, 0) && platform::syncFile(m_file.get())) {
            stayed += "it stays, marked as handed over, and the entry stays in the log";
        } else {
            stayed += "it stays, and the next start of the send wizard takes the entry away unless the device's "
                      "result for it was recorded; remove the file by hand";
        }
    }
    m_strEntry.clear();
    m_entry.reset();
    m_file.reset();
    return stayed;
}

void TakeAwayUnsentEntries(const std::function<std::optional<int32_t>(int32_t id)>& statusOf,
                           const std::function<bool(int32_t id)>& takeAway)
{
    const std::string dir = LogDirectory();
    if (dir.empty())
        return;
    const platform::PrivateCheckScope checks(dir);
    const platform::HeldFolder log = platform::HeldFolder::reach(dir);
    for (const std::string& name : platform::listFolders(dir, "????????")) {
        int32_t id = 0;
        const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), id, 16);
        if (error != std::errc() || end != name.data() + name.size() || id <= 0 || name != EntryName(id))
            continue;
        const platform::FileDescriptor mark = log.child(name).openRegularFile(kMarkName, O_RDWR);
        // Locked by its sender while the send goes on; unlinked, renamed or marked once the job was
        // handed over.
        std::string content;
        if (!mark.valid() || !platform::lockWithoutWaiting(mark.get(), F_WRLCK) || !platform::isOwnNamedFile(mark.get())
            || platform::readOpenFile(mark.get(), content, kHandedOver.size()) != platform::ReadStatus::Ok
            || !content.empty())
            continue;
        // A job whose result came went out, whatever became of its mark.
        if (statusOf(id) == 0)
            takeAway(id);
    }
}

} // namespace sendlog
