/*
 * Builds the monitor's Qt side around CResultMonitor and runs the program. CQtUiPoster queues
 * tasks from any thread and runs them on the UI thread, one per pass of the event loop.
 * CResultFrame owns the endpoint, pop-up, poster, tray icon, menu and settings sheet, and puts
 * them into CResultMonitorParts before it creates the monitor. It routes menu commands, tray
 * double-clicks, posted endpoint messages and stop signals to the monitor or to Close; every way
 * the frame stops goes through Close, which does its work once. RunResultMonitor sets up the
 * endpoint, COM and the locale before the application exists, then runs the frame and undoes what
 * it started.
 */
#include "resultmonitor/app/result_frame.h"

#include "common/resource_locale.h"
#include "platform/com.h"
#include "platform/endpoint.h"
#include "platform/files.h"
#include "platform/system_info.h"
#include "resultmonitor/app/settings_sheet.h"
#include "resultmonitor/notice_listener.h"
#include "resultmonitor/pending_notices.h"
#include "resultmonitor/result_texts.h"
#include "uiwidgets/control_name.h"
#include "uiwidgets/foreign_folders.h"
#include "uiwidgets/program_start.h"
#include "uiwidgets/qt_prompter.h"
#include "uiwidgets/sound_player.h"
#include "uiwidgets/stop_signals.h"
#include "uiwidgets/view_helpers.h"

#include <QApplication>
#include <QMenu>
#include <QSocketNotifier>
#include <QSystemTrayIcon>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The context menu's commands in their order (0: a separator).
constexpr uint32_t kMenuCommands[] = {ID_SHOW_STATUS, ID_PROPERTY, 0, ID_APP_EXIT_MONITOR};

} // namespace

CQtUiPoster::CQtUiPoster() : m_pNext(new QTimer(this))
{
    // A zero timer runs once per pass of the event loop, after the events waiting.
    m_pNext->setSingleShot(true);
    m_pNext->setInterval(0);
    // The timer is a child of the poster, so it goes when the poster does.
    connect(m_pNext, &QTimer::timeout, this, &CQtUiPoster::RunOne);
}

void CQtUiPoster::Post(std::function<void()> fnTask)
{
    // Worked case: two Posts from a worker thread. The first sets m_bScheduled and queues one
    // timer start. The second only appends, because the flag stays set until RunOne finds the
    // queue empty.
    bool bSchedule = false;
    {
        const std::lock_guard lock(m_Mutex);
        m_Tasks.push_back(std::move(fnTask));
        bSchedule = !m_bScheduled;
        m_bScheduled = true;
    }
    // Started on this object's thread; when the object is gone first, Qt drops the call.
    if (bSchedule)
        QMetaObject::invokeMethod(m_pNext, qOverload<>(&QTimer::start), Qt::QueuedConnection);
}

void CQtUiPoster::RunOne()
{
    // The task is taken under the lock but run outside it, so a task may itself Post without
    // deadlocking on m_Mutex.
    std::function<void()> task;
    {
        const std::lock_guard lock(m_Mutex);
        if (m_Tasks.empty()) {
            // Reached only if the timer fired with nothing queued; clearing the flag lets the next
            // Post schedule again.
            m_bScheduled = false;
            return;
        }
        task = std::move(m_Tasks.front());
        m_Tasks.pop_front();
    }
    task();
    // Checked under Post's lock. A task posted while this one ran is either seen here and restarts
    // the timer, or finds m_bScheduled already false and schedules itself.
    const std::lock_guard lock(m_Mutex);
    if (m_Tasks.empty())
        m_bScheduled = false;
    else
        m_pNext->start();
}

void CMonitorSound::PlayWave(uint32_t nWaveId)
{
    m_Player.PlayResource(nWaveId);
}

int CResultFrame::CatchStopSignals() { return ::CatchStopSignals(); }

void CResultFrame::WatchStopSignals(int nStopFd)
{
    // Only the first call installs a notifier; later calls keep it.
    if (!m_pSignalNotifier)
        m_pSignalNotifier = ::WatchStopSignals(this, nStopFd, [this] { Close(); });
}

CResultFrame::CResultFrame(std::unique_ptr<platform::Endpoint> endpoint, CResultMonitorParts parts, uint32_t dwLocale,
                           IPrompter& prompter, HelpOpener opener)
    : m_pEndpoint(std::move(endpoint)), m_Parts(std::move(parts)), m_Prompter(prompter), m_Opener(std::move(opener)),
      m_pPopup(std::make_unique<CResultPopup>(dwLocale))
{
    // The pop-up and poster go into the parts before the monitor is built, because CResultMonitor
    // takes the parts by value in its constructor.
    m_Parts.pPopup = m_pPopup.get();
    m_Parts.pPoster = &m_Poster;
    // With no endpoint, the log window is 0, and the monitor then does not register for log
    // changes.
    m_Parts.nLogWindow = m_pEndpoint ? m_pEndpoint->handle() : 0;
    // The monitor calls this from UpdateLog at most once per run. The text goes to stderr at once;
    // only the first %s is replaced with the reason.
    m_Parts.fnLogUnwritable = [this](const std::string& strWhy) {
        std::string strText = LoadResourceString(IDS_LOG_UNWRITABLE);
        if (const size_t at = strText.find("%s"); at != std::string::npos)
            strText.replace(at, 2, strWhy);
        std::fprintf(stderr, "resultmonitor: %s\n", strText.c_str());
        // The box waits for the user outside the handling of results, which goes on meanwhile.
        QTimer::singleShot(0, this, [this, strText] {
            // A Close before the deferred box runs suppresses it.
            if (!m_bClosed)
                m_Prompter.MessageBox(strText, {}, MB_ICONWARNING);
        });
    };
    m_pMonitor = std::make_unique<CResultMonitor>(m_Parts);

    m_pMenu = std::make_unique<QMenu>();
    m_pMenu->setObjectName(ControlName(static_cast<int>(kContextMenuId)));
    // Each command gets an action named from its id, so Action() can find it later; 0 entries
    // become separators.
    for (const uint32_t nCommand : kMenuCommands) {
        if (nCommand == 0) {
            m_pMenu->addSeparator();
            continue;
        }
        QAction* action = m_pMenu->addAction(QtText(LoadResourceString(ControlTextId(kContextMenuId, nCommand))));
        action->setObjectName(ControlName(static_cast<int>(nCommand)));
        connect(action, &QAction::triggered, this, [this, nCommand] {
            // Checked again when triggered, so a command disabled since the menu opened does
            // nothing.
            if (!m_pMonitor->IsCommandEnabled(nCommand))
                return;
            if (nCommand == ID_SHOW_STATUS)
                ShowStatus();
            else if (nCommand == ID_PROPERTY)
                OpenSettings();
            else
                Close();
        });
    }
    m_pMenu->setDefaultAction(Action(ID_SHOW_STATUS));
    connect(m_pMenu.get(), &QMenu::aboutToShow, this, [this] {
        // Refreshed each time the menu opens, so Settings and Exit are greyed out while the sheet
        // is open.
        UpdateCommands();
        // The open sheet comes to the front with the menu, so that it is not lost behind others.
        if (m_pSheet) {
            m_pSheet->raise();
            m_pSheet->activateWindow();
        }
    });

    if (m_pEndpoint) {
        // Fires when the endpoint's descriptor is readable; OnPosted then drains every message
        // waiting.
        m_pPostNotifier = new QSocketNotifier(m_pEndpoint->descriptor(), QSocketNotifier::Read, this);
        connect(m_pPostNotifier, &QSocketNotifier::activated, this, &CResultFrame::OnPosted);
    }
}

CResultFrame::~CResultFrame()
{
    // Close first, so the monitor stops and writes what it holds while the other members still
    // exist. m_pSheet is a QPointer, so a sheet already deleted on close is null here.
    Close();
    delete m_pSheet;
}

QAction* CResultFrame::Action(uint32_t nCommandId) const
{
    // Found by object name among the menu's actions; returns null for a separator or an id not in
    // the menu.
    return m_pMenu->findChild<QAction*>(ControlName(static_cast<int>(nCommandId)));
}

bool CResultFrame::Start()
{
    // A missing notification area is not fatal: the probe retries every kTrayProbeMs and stops
    // itself once the icon is shown.
    if (!ShowTrayIcon()) {
        std::fprintf(stderr, "resultmonitor: the desktop has no notification area; job results are still handled "
                             "and shown, and the icon appears when a notification area does\n");
        m_pTrayProbe = new QTimer(this);
        connect(m_pTrayProbe, &QTimer::timeout, this, [this] {
            if (ShowTrayIcon())
                m_pTrayProbe->stop();
        });
        m_pTrayProbe->start(kTrayProbeMs);
    }
    // The monitor's Start fails only when the listener's published values cannot be written or
    // cleared.
    if (m_pMonitor->Start())
        return true;
    // Senders could not be told where to send their results: no use running on.
    std::string strText = LoadResourceString(IDS_STATE_UNWRITABLE);
    // Only the first %s is replaced, here with the registry error the monitor recorded.
    if (const size_t at = strText.find("%s"); at != std::string::npos)
        strText.replace(at, 2, m_pMonitor->StateError());
    std::fprintf(stderr, "resultmonitor: %s\n", strText.c_str());
    m_Prompter.MessageBox(strText, {}, MB_ICONERROR);
    Close();
    return false;
}

bool CResultFrame::ShowTrayIcon()
{
    // If the icon already exists, the call just returns true. After Close, no icon is created, so
    // the probe cannot bring it back.
    if (m_pTray)
        return true;
    if (m_bClosed || !(m_fnTrayAvailable ? m_fnTrayAvailable() : QSystemTrayIcon::isSystemTrayAvailable()))
        return false;
    // The tray uses m_pMenu but does not take it over; the frame keeps owning the menu.
    m_pTray = new QSystemTrayIcon(QIcon(LoadResourcePicture(QELTA_RESOURCE_ICON, IDI_TRAY)), this);
    m_pTray->setContextMenu(m_pMenu.get());
    connect(m_pTray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick)
            ShowStatus();
    });
    m_pTray->show();
    return true;
}

void CResultFrame::Close()
{
    if (m_bClosed)
        return;
    // Set first, so any call re-entering Close from the steps below returns at once.
    m_bClosed = true;
    if (m_pTrayProbe)
        m_pTrayProbe->stop();
    // The monitor stops before the sheet is rejected. The sheet's finished handler below only
    // updates the settings state and view settings, and the monitor object still exists for it.
    m_pMonitor->Stop();
    if (m_pSheet)
        m_pSheet->reject();
    if (m_pTray) {
        m_pTray->hide();
        delete m_pTray;
        m_pTray = nullptr;
    }
    if (m_pPostNotifier) {
        // Disabled before the endpoint it watches is released below.
        m_pPostNotifier->setEnabled(false);
        delete m_pPostNotifier;
        m_pPostNotifier = nullptr;
    }
    m_pEndpoint.reset();
    m_pPopup->hide();
    QCoreApplication::quit();
}

void CResultFrame::ShowStatus()
{
    m_pMonitor->ShowStatus();
}

void CResultFrame::OpenSettings()
{
    // Only one sheet at a time: a second request raises the open one, and after Close none is
    // opened.
    if (m_pSheet || m_bClosed) {
        if (m_pSheet) {
            m_pSheet->raise();
            m_pSheet->activateWindow();
        }
        return;
    }
    auto* sheet = new CSettingsSheet(*m_Parts.pSettings, m_Prompter, m_Opener);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowIcon(QIcon(LoadResourcePicture(QELTA_RESOURCE_ICON, IDI_TRAY)));
    m_pSheet = sheet;
    // The monitor is told first, so UpdateCommands greys out Settings and Exit at once.
    m_pMonitor->SetSettingsOpen(true);
    UpdateCommands();
    // On any close of the sheet, the view settings are read again, so a changed position or
    // display time applies to the next pop-up. WA_DeleteOnClose then deletes the sheet and
    // m_pSheet becomes null.
    connect(sheet, &QDialog::finished, this, [this] {
        m_pMonitor->SetSettingsOpen(false);
        m_pMonitor->ReloadViewSettings();
        UpdateCommands();
    });
    sheet->show();
    sheet->raise();
    sheet->activateWindow();
}

void CResultFrame::UpdateCommands()
{
    for (const uint32_t nCommand : kMenuCommands)
        if (QAction* action = nCommand ? Action(nCommand) : nullptr)
            action->setEnabled(m_pMonitor->IsCommandEnabled(nCommand));
}

void CResultFrame::OnPosted()
{
    platform::PostedMessage message;
    // Reads with a zero timeout until nothing is left. Messages other than the two known ones are
    // dropped.
    while (m_pEndpoint && m_pEndpoint->receive(message, 0)) {
        if (message.message == kWmClose) {
            // A close request returns at once and leaves later messages unread.
            Close();
            return;
        }
        if (message.message == kLogChangedMessage)
            m_pMonitor->OnLogChanged();
    }
}

int RunResultMonitor(int argc, char** argv)
{
    CProgramStart start;
    start.pszDesktopEntry = "resultmonitor";
    // From the start: a stop asked for while the monitor starts ends it as soon as it runs.
    start.nStopFd = CResultFrame::CatchStopSignals();
    start.bOpenHomeOncePerSession = true; // it starts with every login
    std::unique_ptr<platform::Endpoint> endpoint;
    CSDLocale locale("", "RESULTMONITOR");
    uint32_t dwLocale = 0;
    bool bComStarted = false, bLocaleStarted = false;
    // A value returned here is the exit code: 0 when another monitor already has the endpoint, 1
    // on other errors. nullopt lets the start go on.
    start.fnBeforeApplication = [&]() -> std::optional<int> {
        bool bBusy = false;
        std::string strError;
        endpoint = platform::Endpoint::createUnlessBusy(kMonitorClass, kMonitorTitle, {}, &bBusy, &strError);
        if (!endpoint) {
            if (bBusy)
                return 0;
            std::fprintf(stderr, "resultmonitor: %s\n", strError.c_str());
            return 1;
        }
        platform::com::initializeThread();
        // The flags record what was started, so that only that is undone after RunWindowedProgram
        // returns, whatever path ended it.
        bComStarted = true;
        dwLocale = CSDLocale::PickStartLocale();
        bLocaleStarted = locale.StartWithLocale(dwLocale);
        if (!bLocaleStarted) {
            std::fprintf(stderr, "resultmonitor: the language 0x%X cannot be used\n", dwLocale);
            return 1;
        }
        return std::nullopt;
    };
    start.fnRun = [&](CQtPrompter& prompter, const std::vector<platform::ForeignFolder>& foreign) {
        QApplication::setQuitOnLastWindowClosed(false);
        // A stop while a box of the monitor's start is open closes it and ends the monitor.
        std::optional<CStopDuringStart> stop(std::in_place, start.nStopFd);
        // A monitor that cannot keep what it takes takes nothing: no port is published.
        const std::string strKept = CPendingNotices::DefaultFolder();
        if (!platform::mayUsePath(strKept)) {
            const std::string strText = FolderUnusableText(strKept);
            std::fprintf(stderr, "resultmonitor: %s\n", strText.c_str());
            // all_of over an empty list is true, so with no foreign folders, or only OpenHome
            // ones, this box gives the reason.
            if (std::all_of(foreign.begin(), foreign.end(), [](const platform::ForeignFolder& f) {
                    return f.why == platform::ForeignFolder::Why::OpenHome;
                })) // else the boxes of the foreign folders told why
                prompter.MessageBox(strText, {}, MB_ICONERROR);
            return 1;
        }
        CNoticeListener listener;
        CRegistryMonitorSettings settings;
        CSoundPlayer player;
        CMonitorSound sound(player);
        CResultMonitorParts parts;
        parts.pListener = &listener;
        parts.pSettings = &settings;
        parts.pSound = &sound;
        parts.fnOwnAddress = [] { return platform::publishedIPv4Address(); };
        // The frame takes the endpoint that fnBeforeApplication created.
        CResultFrame frame(std::move(endpoint), std::move(parts), dwLocale, prompter);
        const bool bStarted = frame.Start();
        int nResult = bStarted ? 0 : 1;
        // A stop asked for during Start skips the loop. CStopDuringStart is reset before the frame
        // takes the descriptor, so the two never watch it together.
        if (bStarted && !stop->Asked()) {
            // The frame watches the stop signals from here on, a stop asked for meanwhile included.
            stop.reset();
            frame.WatchStopSignals(start.nStopFd);
            nResult = QApplication::exec();
        }
        // Runs on every path (failed start, stop during start, end of the loop); it does nothing
        // when the frame is already closed.
        frame.Close();
        return nResult;
    };
    const int nResult = RunWindowedProgram(argc, argv, start);
    if (bLocaleStarted)
        SetCurrentResourceLocale(nullptr);
    if (bComStarted)
        platform::com::uninitializeThread();
    return nResult;
}
