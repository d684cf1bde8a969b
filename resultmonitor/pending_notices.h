// The notices the monitor has taken but not yet handled, kept one file each in the user's state
// folder until their handling is done: the listener confirms a notice to its sender only once it is
// kept here, so a monitor that ends (or is killed) before handling it leaves it for the next start.
// A notice shown whose sending log entry could not be written yet stays too, marked as shown, until
// its entry is written or it is given up.
#pragma once

#include "resultmonitor/job_result_notice.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

/// Kept notices a start reads at most.
inline constexpr size_t kMaxKeptNotices = 1024;

/// A kept notice as a start finds it.
struct CKeptNotice {
    std::string strName;
    std::shared_ptr<const CJobResultNotice> pNotice;
    /// Its pop-up was shown; only its sending log entry waits.
    bool bShown = false;
};

class CPendingNotices {
public:
    /// Keeps its files in strFolder (made when the first notice is kept).
    explicit CPendingNotices(std::string strFolder);

    /// The folder in the user's state where the monitor keeps them; empty when that is not known.
    static std::string DefaultFolder();

    /// Keeps a notice (written whole and flushed before this returns); its name for Remove, or empty
    /// when it could not be kept.
    std::string Keep(const CJobResultNotice& notice);
    /// Forgets a kept notice once it was handled.
    void Remove(const std::string& strName);
    /// Marks a kept notice as shown; its new name, or strName when it cannot be marked (its pop-up
    /// then comes again at the next start).
    std::string MarkShown(const std::string& strName);
    /// When a kept notice came (from its name); nothing for a name of no kept notice.
    static std::optional<std::chrono::system_clock::time_point> KeptAt(const std::string& strName);
    /// The notices kept, oldest first, at most kMaxKeptNotices; a file that is not a whole notice
    /// is removed.
    std::vector<CKeptNotice> LoadAll();

private:
    std::string m_strFolder;
    unsigned long long m_nSequence = 0;
};
