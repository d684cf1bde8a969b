// The result monitor as a process of its own, for the tests: started in the current state root with
// its address pinned to 127.0.0.1, and the values it publishes read back.
#pragma once

#include "common/registry_helper.h"
#include "platform/process.h"
#include "platform/tests/support/test_support.h"
#include "resultmonitor/monitor_settings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace monitor_test {

/// The published values: port text, address, running flag.
struct Published {
    std::string port, address;
    uint32_t running = 0;
    bool operator==(const Published&) const = default;
};

inline Published ReadPublished()
{
    const CRegistryHelper rtn(HKEY_CURRENT_USER, kProductKeyPrefix);
    return {rtn.ReadString(kRtnSubkey, kRtnServerPort, "<missing>"), rtn.ReadString(kRtnSubkey, kRtnAddress, "<missing>"),
            rtn.ReadDword(kRtnSubkey, kRtnRunning, 99)};
}

inline const Published kCleared{"", "", 0};

/// Polls done() every 20 ms for at most ms milliseconds.
template <typename Done>
bool WaitFor(Done done, int ms = 10000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

/// How a monitor process is started.
struct MonitorStart {
    /// The largest file it may write, in bytes (-1: no limit): a home where nothing larger can be
    /// written fails each larger write as a full disk does.
    long fileSizeLimit = -1;
    /// Its standard error is kept for Said().
    bool keepStderr = false;
    /// Added to ASAN_OPTIONS for it (in sanitizer builds).
    std::string sanitizerOptions;
    /// Variables set for it alone.
    std::vector<std::pair<std::string, std::string>> environment;
};

/// A monitor process (offscreen, address 127.0.0.1); killed if the test leaves it running.
class MonitorProcess {
public:
    explicit MonitorProcess(MonitorStart how = {})
    {
        ::setenv("QELTA_HOST_ADDRESS", "127.0.0.1", 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // The child takes this process's standard error, limit and ignored SIGXFSZ as they are now.
        int said[2] = {-1, -1};
        int ownStderr = -1;
        if (how.keepStderr && ::pipe2(said, O_CLOEXEC) == 0) {
            ownStderr = ::dup(2);
            ::dup2(said[1], 2);
        }
        struct rlimit saved {};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        const auto previous = how.fileSizeLimit >= 0 ? std::signal(SIGXFSZ, SIG_IGN) : SIG_DFL;
        const char* sanitizer = std::getenv("ASAN_OPTIONS");
        const std::string sanitizerBefore = sanitizer ? sanitizer : "";
        if (!how.sanitizerOptions.empty())
            ::setenv("ASAN_OPTIONS", (sanitizerBefore + ":" + how.sanitizerOptions).c_str(), 1);
        for (const auto& [name, value] : how.environment)
            ::setenv(name.c_str(), value.c_str(), 1);
        if (how.fileSizeLimit >= 0) {
            struct rlimit limit = saved;
            limit.rlim_cur = static_cast<rlim_t>(how.fileSizeLimit);
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        m_started = platform::startProgram(qelta::test::helperProgram("resultmonitor"), {});
        for (const auto& [name, value] : how.environment)
            ::unsetenv(name.c_str());
        if (!how.sanitizerOptions.empty() && sanitizer)
            ::setenv("ASAN_OPTIONS", sanitizerBefore.c_str(), 1);
        else if (!how.sanitizerOptions.empty())
            ::unsetenv("ASAN_OPTIONS");
        if (how.fileSizeLimit >= 0) {
            ::setrlimit(RLIMIT_FSIZE, &saved);
            std::signal(SIGXFSZ, previous);
        }
        if (ownStderr >= 0) {
            ::dup2(ownStderr, 2);
            ::close(ownStderr);
            ::close(said[1]);
            m_said = said[0];
            ::fcntl(m_said, F_SETFL, O_NONBLOCK);
        }
    }
    ~MonitorProcess()
    {
        if (m_started && !m_bEnded) {
            ::kill(m_started->pid, SIGKILL);
            platform::waitProgram(*m_started);
        }
        if (m_said >= 0)
            ::close(m_said);
    }
    /// What it wrote to its standard error so far (MonitorStart::keepStderr).
    std::string Said()
    {
        char buffer[4096];
        ssize_t n = 0;
        while (m_said >= 0 && (n = ::read(m_said, buffer, sizeof buffer)) > 0)
            m_strSaid.append(buffer, static_cast<size_t>(n));
        return m_strSaid;
    }
    bool Started() const { return m_started.has_value(); }
    int Pid() const { return m_started ? m_started->pid : -1; }
    /// Waits until the values show this monitor listening; the port in use, 0 when it did not.
    /// stalePort: a port a killed monitor left published, which is not taken for this one's.
    int WaitUntilListening(int stalePort = 0)
    {
        int port = 0;
        WaitFor([&] {
            const Published p = ReadPublished();
            port = p.running == 1 && p.address == "127.0.0.1" ? std::atoi(p.port.c_str()) : 0;
            return port != 0 && port != stalePort;
        });
        return port;
    }
    /// Waits for the end (at most ms milliseconds); its exit code, or nothing while it still runs.
    std::optional<int> WaitForEnd(int ms = 10000)
    {
        int code = -1;
        const bool ended = WaitFor([&] {
            int status = 0;
            const pid_t r = ::waitpid(m_started->pid, &status, WNOHANG);
            if (r == m_started->pid)
                code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return r == m_started->pid || r < 0;
        }, ms);
        if (!ended)
            return std::nullopt;
        m_bEnded = true;
        return code;
    }

private:
    std::optional<platform::StartedProgram> m_started;
    bool m_bEnded = false;
    int m_said = -1;
    std::string m_strSaid;
};

} // namespace monitor_test
