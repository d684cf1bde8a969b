// The start every windowed program makes, in one order: the user's folders mended, the
// application made and named to the desktop, a box for each folder of the user's that another user
// holds; then the program itself.
#pragma once

#include "platform/files.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CQtPrompter;
class QObject;

/// While it lives, a stop signal (CatchStopSignals) closes the box that is open and any box after
/// it, and Asked() says so: the program then ends rather than going on.
class CStopDuringStart {
public:
    /// nStopFd: the pipe CatchStopSignals gave; -1 watches nothing.
    explicit CStopDuringStart(int nStopFd);
    ~CStopDuringStart();
    CStopDuringStart(const CStopDuringStart&) = delete;
    CStopDuringStart& operator=(const CStopDuringStart&) = delete;
    bool Asked() const { return m_bAsked; }

private:
    std::unique_ptr<QObject> m_pOwner;
    bool m_bAsked = false;
};

/// What a windowed program brings to its start.
struct CProgramStart {
    /// The name it gives the desktop (NameDesktopEntry); null for a program without a desktop entry.
    const char* pszDesktopEntry = nullptr;
    /// The pipe CatchStopSignals gave, for a program that catches the stop signals; -1 otherwise.
    int nStopFd = -1;
    /// Its own steps before the application exists (none when empty): an exit code ends it there.
    std::function<std::optional<int>()> fnBeforeApplication;
    /// Whether a home that others may write is shown once per login session only (a program that
    /// starts with every login), rather than at every start.
    bool bOpenHomeOncePerSession = false;
    /// The program itself, with the prompter of the start's boxes and the folders they named.
    std::function<int(CQtPrompter& prompter, const std::vector<platform::ForeignFolder>& foreign)> fnRun;
};

/// Runs a windowed program: MendUserFolders, fnBeforeApplication, the QApplication (which takes its
/// options out of argc and argv) and its desktop name, WarnOfForeignFolders, then fnRun; its exit
/// code. A stop signal during those boxes ends it with 0. A relocated root of another user's
/// (EndsTheProgram) ends it with 1 after its box, before fnBeforeApplication.
int RunWindowedProgram(int& argc, char** argv, const CProgramStart& start);
