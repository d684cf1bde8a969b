/*
 * Runs a windowed program's start in a fixed order. Folders are mended first, and the caller's
 * step before the application runs only when no finding ends the program. Then come the
 * QApplication, its desktop name and the warning boxes, watched for a stop signal. A stop during
 * the boxes returns 0; a finding that ends the program returns 1 after its box. Otherwise fnRun is
 * called with the same prompter and findings.
 */
#include "uiwidgets/program_start.h"

#include "common/data_folders.h"
#include "platform/endpoint.h"
#include "uiwidgets/desktop_entry.h"
#include "uiwidgets/foreign_folders.h"
#include "uiwidgets/qt_prompter.h"
#include "uiwidgets/stop_signals.h"

#include <QApplication>

#include <algorithm>

CStopDuringStart::CStopDuringStart(int nStopFd) : m_pOwner(std::make_unique<QObject>())
{
    // QCoreApplication::exit ends every event loop running, a box's included, and the next box's
    // loop ends as it starts. The watch goes with the owner.
    WatchStopSignals(m_pOwner.get(), nStopFd, [this] {
        // Set before exit so that Asked() is true once the open box's loop has returned.
        m_bAsked = true;
        QCoreApplication::exit(0);
    });
}

CStopDuringStart::~CStopDuringStart() = default;

int RunWindowedProgram(int& argc, char** argv, const CProgramStart& start)
{
    const std::vector<platform::ForeignFolder> foreign = MendUserFolders();
    // Decided before anything is made, so an ending start runs neither fnBeforeApplication nor
    // NameDesktopEntry, yet still shows its boxes.
    const bool bEnd = EndsTheProgram(foreign);
    if (!bEnd && start.fnBeforeApplication)
        if (const std::optional<int> nEnd = start.fnBeforeApplication())
            return *nEnd;
    QApplication application(argc, argv);
    if (start.pszDesktopEntry && !bEnd)
        NameDesktopEntry(start.pszDesktopEntry);
    CQtPrompter prompter;
    {
        // Scoped to the boxes alone, so a stop signal after them no longer exits the loops of
        // fnRun.
        const CStopDuringStart stop(start.nStopFd);
        const bool bOpenHomeNamed = std::any_of(foreign.begin(), foreign.end(), [](const platform::ForeignFolder& f) {
            return f.why == platform::ForeignFolder::Why::OpenHome;
        });
        // Through the short-circuit, firstTimeThisLoginSession is called only when an open home
        // was named and the program asked for once-per-session boxes.
        const bool bOpenHome = bOpenHomeNamed
                               && (!start.bOpenHomeOncePerSession || platform::firstTimeThisLoginSession("open-home"));
        WarnOfForeignFolders(foreign, prompter, bOpenHome);
        if (stop.Asked())
            return 0;
    }
    if (bEnd)
        return 1;
    return start.fnRun(prompter, foreign);
}
