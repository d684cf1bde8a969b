/*
 * Starts programs with posix_spawn from an argument vector and the process's environment, and sees
 * that each one is waited for. A started program can be waited for at once (waitProgram,
 * runProgram), polled (reapIfEnded), or watched without being reaped (waitProgramEnded), which
 * keeps its pid reserved for endProgram. It can also be handed to a detached reaper thread that
 * gets the pid through a future. Every wait retries on EINTR.
 */
#include "platform/process.h"

#include <cerrno>
#include <cstring>
#include <future>
#include <system_error>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace platform {

std::optional<StartedProgram> startProgram(const std::string& program, const std::vector<std::string>& args,
                                           std::string* error)
{
    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn reports failure in its return value rather than in errno, so strerror(rc) gives
    // the reason; program is used as the path given.
    const int rc = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) {
        if (error)
            *error = program + ": " + std::strerror(rc);
        return std::nullopt;
    }
    return StartedProgram{pid};
}

namespace {

// For example, a child ended by SIGKILL (9) gives 128 + 9 = 137; a status that shows neither an
// exit nor a signal gives -1.
int exitCodeOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

// A detached thread that reaps the program whose process id pid gives, when it gives one; throws
// std::system_error when no thread can be had.
void startReaper(std::future<pid_t> pid)
{
    std::thread([pid = std::move(pid)]() mutable {
        try {
            // get() blocks until the starter sets the value; -1 means nothing was started, so
            // nothing is waited for.
            if (const pid_t p = pid.get(); p > 0)
                waitProgram(StartedProgram{p});
        } catch (...) { // the starter failed before it could tell: nothing to reap
        }
    }).detach();
}

} // namespace

int waitProgram(const StartedProgram& started)
{
    if (started.pid <= 0) // never started: waiting on it must not take some other child
        return -1;
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(started.pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    return r < 0 ? -1 : exitCodeOf(status);
}

std::optional<int> reapIfEnded(const StartedProgram& started)
{
    if (started.pid <= 0)
        return std::nullopt;
    int status = 0;
    pid_t r;
    do {
        // With WNOHANG, waitpid returns 0 while the child still runs, so only a return equal to
        // the pid means it was reaped.
        r = ::waitpid(started.pid, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r != started.pid)
        return std::nullopt;
    return exitCodeOf(status);
}

bool waitProgramEnded(const StartedProgram& started)
{
    if (started.pid <= 0)
        return false;
    siginfo_t info{};
    int r;
    do {
        // WNOWAIT leaves the ended child unreaped, so its pid cannot go to another process until
        // waitProgram takes it.
        r = ::waitid(P_PID, static_cast<id_t>(started.pid), &info, WEXITED | WNOWAIT);
    } while (r < 0 && errno == EINTR);
    return r == 0;
}

void endProgram(const StartedProgram& started, bool bForce)
{
    if (started.pid > 0)
        ::kill(started.pid, bForce ? SIGKILL : SIGTERM);
}

bool startDetached(const std::string& program, const std::vector<std::string>& args, std::string* error)
{
    // The waiter starts first: when no thread can be had, nothing is started that nobody would reap.
    std::promise<pid_t> started;
    try {
        startReaper(started.get_future());
    } catch (const std::system_error& e) {
        if (error)
            *error = program + ": no thread to wait for it (" + e.what() + ")";
        return false;
    }
    std::optional<StartedProgram> child;
    try {
        child = startProgram(program, args, error);
    } catch (...) {
        // The reaper is already blocked on the future; -1 lets it end without waiting before the
        // exception leaves.
        started.set_value(-1);
        throw;
    }
    started.set_value(child ? child->pid : -1);
    return child.has_value();
}

bool processGone(long pid)
{
    // Signal 0 only checks that the process exists; EPERM (another user's process) counts as not
    // gone.
    return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == -1 && errno == ESRCH;
}

bool reapInBackground(const StartedProgram& started)
{
    std::promise<pid_t> pid;
    // The value is set before the thread exists, so the reaper starts waiting at once.
    pid.set_value(started.pid);
    try {
        startReaper(pid.get_future());
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

int runProgram(const std::string& program, const std::vector<std::string>& args, std::string* error)
{
    auto started = startProgram(program, args, error);
    return started ? waitProgram(*started) : -1;
}

} // namespace platform
