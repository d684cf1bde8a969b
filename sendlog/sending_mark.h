// The mark of a sending-log entry whose job is still being sent. The job builder makes an entry
// before it hands the job over; a send that is killed in between (a crash, a power loss) would leave
// an entry that looks like a sent fax. The mark is a file "sending" in the entry's folder, held
// locked by the sending process until the job is handed over, when it goes: older readers of the log
// see one more file of the entry and nothing else. A start of a sending program takes away the
// entries whose mark outlived its process and whose job has no result recorded. A mark that cannot
// be removed after the hand-over is renamed "sent", or else marked inside as handed over, so that no
// start takes the entry of a sent job away.
#pragma once

#include "platform/files.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace sendlog {

/// The log directory: HKCU "LogDirectory", else base/company/qelta/logs (stored back); created when missing.
std::string LogDirectory();
/// The name of an entry's folder in the log directory: its identifier as eight hexadecimal digits.
std::string EntryName(int32_t id);

/// The mark of one entry, held from Set until Clear; one that is not cleared stays for the next
/// start (or goes with its entry).
class SendingMark {
public:
    SendingMark() = default;
    SendingMark(const SendingMark&) = delete;
    SendingMark& operator=(const SendingMark&) = delete;

    /// Marks the entry as being sent by this process, on the storage device before it returns;
    /// false when the mark cannot be made.
    bool Set(int32_t id);
    /// The job is handed over: the mark goes. Empty when it went (or none was set); else what
    /// stayed of it and why, for the user: the entry stays in the log either way.
    std::string Clear();

private:
    std::string m_strEntry;
    std::optional<platform::HeldFolder> m_entry;
    platform::FileDescriptor m_file;
};

/// Calls takeAway for each entry whose mark stayed after the process that sent it ended (there,
/// unlocked and not marked as handed over) and whose status statusOf gives as 0 (no result
/// recorded; nothing when it cannot be read), while holding the mark, so that no other start takes
/// the same entry; a mark whose entry is kept stays.
void TakeAwayUnsentEntries(const std::function<std::optional<int32_t>(int32_t id)>& statusOf,
                           const std::function<bool(int32_t id)>& takeAway);

} // namespace sendlog
