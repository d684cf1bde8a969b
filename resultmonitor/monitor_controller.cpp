/*
 * Keeps the job-result monitor's state between the listener's thread and the UI thread. OnNotice
 * checks each notice, keeps it on disk through m_Pending and queues it. Enqueue posts one
 * HandleNextWaiting task per notice; on the UI thread that task updates the sending log entry,
 * plays the sound and shows the pop-up as the settings say. It then removes the kept file or moves
 * the notice to m_Unlogged, which OnLogChanged retries until the entry appears or the notice is
 * too old. Start publishes the listener's address and port; Stop clears them and writes what still
 * waits.
 */
#include "resultmonitor/monitor_controller.h"

#include "common/resource_locale.h"
#include "platform/registry.h"
#include "resultmonitor/job_result_notice.h"
#include "resultmonitor/result_texts.h"

#include <cstdio>

CResultMonitor::CResultMonitor(CResultMonitorParts parts)
    : m_parts(std::move(parts)), m_Pending(m_parts.strPendingFolder), m_pAlive(std::make_shared<CResultMonitor*>(this))
{
}

CResultMonitor::~CResultMonitor()
{
    // The listener stops before the log registration is dropped.
    StopListener();
    if (m_bRegistered)
        m_pLog->Unregister(m_parts.nLogWindow);
}

bool CResultMonitor::Start()
{
    // Values a crashed run left that cannot be replaced would name a port nothing listens on.
    if (!ClearListenerValues()) {
        m_strStateError = platform::registryLastError();
        return false;
    }
    ReloadViewSettings();
    // Without fnCreateLog there is no log, and UpdateLog reports NotFound for every notice.
    m_pLog = m_parts.fnCreateLog ? m_parts.fnCreateLog() : nullptr;
    // Without the registration, results that wait for their entry are tried at the next start.
    m_bRegistered = m_pLog && m_parts.nLogWindow != 0
                    && m_pLog->RegisterForChanges(m_parts.nLogWindow, kLogChangedMessage) == S_OK;
    bool bUnlogged = false;
    // Notices an earlier run kept: the ones already shown only wait for their log entry and go to
    // m_Unlogged, with one OnLogChanged posted to retry them. The rest are queued as new.
    for (CKeptNotice& kept : m_Pending.LoadAll()) {
        if (kept.bShown) {
            m_Unlogged.push_back({std::move(kept.pNotice), std::move(kept.strName)});
            bUnlogged = true;
        } else {
            Enqueue({std::move(kept.pNotice), std::move(kept.strName)});
        }
    }
    if (bUnlogged) {
        std::weak_ptr<CResultMonitor*> alive = m_pAlive;
        m_parts.pPoster->Post([alive] {
            if (const auto monitor = alive.lock())
                (*monitor)->OnLogChanged();
        });
    }
    StartListener(0);
    // Start's result depends only on m_strStateError, which StartListener sets when the port
    // cannot be published.
    return m_strStateError.empty();
}

void CResultMonitor::Stop()
{
    StopListener();
    // Bounded by kStopWriteTime; whatever is not reached stays kept on disk for the next start.
    const auto end = std::chrono::steady_clock::now() + kStopWriteTime;
    while (std::chrono::steady_clock::now() < end) {
        const std::optional<CWaiting> waiting = TakeNextWaiting();
        if (!waiting)
            return;
        // One not written stays kept as it is: the next start shows it and tries again.
        if (UpdateLog(*waiting->pNotice) == ELogUpdate::Done)
            m_Pending.Remove(waiting->strKeptName);
    }
}

int CResultMonitor::StartListener(int nPort)
{
    if (m_bListening)
        return 1;
    const std::string strAddress = m_parts.fnOwnAddress ? m_parts.fnOwnAddress() : std::string();
    // nInUse goes in as the port asked for and comes back as the one the listener actually uses.
    int nInUse = nPort;
    if (m_parts.pListener->Start(strAddress, nInUse, &CResultMonitor::OnNotice, this) != 0)
        return 0;
    m_bListening = true;
    m_strAddress = strAddress;
    // Stored only once the listener runs; OnNotice reads it to recognise its port.
    m_nPort.store(nInUse);
    // A port that cannot be published is closed again, since senders would not find it.
    if (!PublishListenerValues(m_strAddress, nInUse)) {
        m_strStateError = platform::registryLastError();
        StopListener();
        return 0;
    }
    m_strStateError.clear();
    return 1;
}

void CResultMonitor::StopListener()
{
    if (!m_bListening)
        return;
    m_parts.pListener->Stop();
    m_bListening = false;
    // Cleared so that StatusText and OnNotice see no port after a stop.
    m_nPort.store(0);
    m_strAddress.clear();
    ClearListenerValues();
}

// Runs on the listener's thread. Returns 1 to take or drop a notice for good (no context, wrong
// port, kind out of range), and 0 to leave it with the sender (port not yet known, queue full, or
// not kept on disk).
int CResultMonitor::OnNotice(int, int nPort, const void* pNotice, void* pContext)
{
    auto* self = static_cast<CResultMonitor*>(pContext);
    if (!self || !pNotice)
        return 1;
    // The first notices may come before the port in use is known here: not taken, so not lost.
    const int nListened = self->m_nPort.load();
    if (nListened == 0)
        return 0;
    if (nPort != nListened)
        return 1;
    const uint32_t nKind = CJobResultNotice::ReadNoticeKind(pNotice);
    if (nKind < kNoticeKindFirst || nKind > kNoticeKindLast)
        return 1;
    // Only this thread adds, so the count checked here can only fall before the notice is queued.
    if (self->WaitingCount() >= kMaxWaitingNotices)
        return 0;
    auto pCopy = std::make_shared<const CJobResultNotice>(pNotice);
    // Confirmed to the sender only once kept where the next start finds it.
    std::string strName = self->m_Pending.Keep(*pCopy);
    if (strName.empty())
        return 0;
    // The shared copy and its kept name travel together to the UI thread.
    self->Enqueue({std::move(pCopy), std::move(strName)});
    return 1;
}

void CResultMonitor::Enqueue(CWaiting waiting)
{
    {
        const std::lock_guard lock(m_WaitingMutex);
        m_Waiting.push_back(std::move(waiting));
    }
    std::weak_ptr<CResultMonitor*> alive = m_pAlive;
    // One task per queued item, each taking the front item, so tasks and items stay balanced and
    // in order.
    m_parts.pPoster->Post([alive] {
        if (const auto monitor = alive.lock())
            (*monitor)->HandleNextWaiting();
    });
}

size_t CResultMonitor::WaitingCount() const
{
    const std::lock_guard lock(m_WaitingMutex);
    return m_Waiting.size();
}

std::optional<CResultMonitor::CWaiting> CResultMonitor::TakeNextWaiting()
{
    // Used by HandleNextWaiting on the UI thread and by Stop, against OnNotice adding from the
    // listener's thread.
    const std::lock_guard lock(m_WaitingMutex);
    if (m_Waiting.empty())
        return std::nullopt;
    CWaiting waiting = std::move(m_Waiting.front());
    m_Waiting.pop_front();
    return waiting;
}

void CResultMonitor::HandleNextWaiting()
{
    std::optional<CWaiting> waiting = TakeNextWaiting();
    if (!waiting)
        return;
    const ELogUpdate update = UpdateLog(*waiting->pNotice);
    // The pop-up is shown whether or not the log was updated; only what happens to the kept file
    // depends on it.
    ShowResult(*waiting->pNotice);
    if (update == ELogUpdate::Done)
        m_Pending.Remove(waiting->strKeptName);
    else
        KeepUnlogged(std::move(*waiting));
}

void CResultMonitor::KeepUnlogged(CWaiting waiting)
{
    // MarkShown records in the kept name that the notice was shown, so a later start sends it to
    // m_Unlogged instead of showing it again.
    waiting.strKeptName = m_Pending.MarkShown(waiting.strKeptName);
    m_Unlogged.push_back(std::move(waiting));
    // A flood of results for jobs of no entry is not kept without bound: the oldest go first.
    while (m_Unlogged.size() > kMaxKeptNotices) {
        if (!m_bUnloggedDropTold)
            std::fprintf(stderr, "resultmonitor: more than %zu job results wait for their sending log entries; the "
                                 "oldest are given up\n",
                         kMaxKeptNotices);
        m_bUnloggedDropTold = true;
        m_Pending.Remove(m_Unlogged.front().strKeptName);
        m_Unlogged.pop_front();
    }
}

void CResultMonitor::OnLogChanged()
{
    std::deque<CWaiting> trying;
    // Swapped out first, so notices that still fail are appended back in their order and the loop
    // never sees the ones it re-adds.
    trying.swap(m_Unlogged);
    const auto now = std::chrono::system_clock::now();
    for (CWaiting& waiting : trying) {
        const auto keptAt = CPendingNotices::KeptAt(waiting.strKeptName);
        // Age comes from the time in the kept name; a name without one is never given up for age.
        // kMaxLogWait counts hours, so a value of 72 prints 3 days.
        if (keptAt && now - *keptAt > kMaxLogWait) {
            std::fprintf(stderr, "resultmonitor: the result for the job \"%s\" is given up: its sending log entry was "
                                 "not found in %d days\n",
                         waiting.pNotice->GetJobName().c_str(), static_cast<int>(kMaxLogWait.count() / 24));
            m_Pending.Remove(waiting.strKeptName);
        } else if (UpdateLog(*waiting.pNotice) == ELogUpdate::Done) {
            m_Pending.Remove(waiting.strKeptName);
        } else {
            m_Unlogged.push_back(std::move(waiting));
        }
    }
}

CResultMonitor::ELogUpdate CResultMonitor::UpdateLog(const CJobResultNotice& notice)
{
    if (!m_pLog)
        return ELogUpdate::NotFound;
    // The status written to the entry follows the notice's result kind.
    const int32_t lStatus = GetResultKindTraits(GetResultKind(notice.GetResultCode())).lLogStatus;
    int32_t lLogID = 0;
    // Clears earlier error info, so what takeErrorInfo returns below comes from ChangeLogStatus.
    platform::com::takeErrorInfo();
    if (m_pLog->FindLogID(BuildLogCookie(notice), &lLogID) != S_OK)
        return ELogUpdate::NotFound; // not yet there, or the log busy or unreadable: tried again
    if (m_pLog->ChangeLogStatus(lLogID, lStatus) == S_OK)
        return ELogUpdate::Done;
    std::string strWhy = platform::com::takeErrorInfo();
    // The failure is reported once per monitor; later failures return Failed silently.
    if (!m_bLogFailureTold && m_parts.fnLogUnwritable) {
        m_bLogFailureTold = true;
        if (strWhy.empty())
            strWhy = "the status of its entry " + std::to_string(lLogID) + " cannot be changed";
        m_parts.fnLogUnwritable(strWhy);
    }
    return ELogUpdate::Failed;
}

void CResultMonitor::OnJobResult(const CJobResultNotice& notice)
{
    // The log result is ignored here, and nothing is kept on disk.
    UpdateLog(notice);
    ShowResult(notice);
}

void CResultMonitor::ShowResult(const CJobResultNotice& notice)
{
    const std::string strMessage = BuildResultMessage(notice);
    const CResultKindTraits& traits = GetResultKindTraits(GetResultKind(notice.GetResultCode()));
    const IMonitorSettings& settings = *m_parts.pSettings;
    const uint32_t dwShowSetting = settings.ReadDword(traits.pszSettingName, traits.dwSettingDefault);
    // Worked case: for a kind with bShownWhenZero, a setting of 0 shows the pop-up and 1 hides it;
    // for other kinds it is the reverse.
    const bool bShown = traits.bShownWhenZero ? dwShowSetting == 0 : dwShowSetting != 0;
    // Sound is on unless kSettingSound is set to 0.
    const bool bSound = settings.ReadDword(kSettingSound, 1) != 0;

    if (bSound)
        m_parts.pSound->PlayWave(traits.nWaveId);
    if (bShown)
        m_parts.pPopup->ShowPopup(m_view.nPosition, traits.nIconId, strMessage, m_view.bEnableAnimation,
                                  m_view.dwDisplayTime, traits.bMustBeSeen);
}

std::string CResultMonitor::StatusText() const
{
    const std::string strIp = LoadResourceString(IDS_STATUS_IP);
    const std::string strPort = LoadResourceString(IDS_STATUS_PORT);
    // After a stop, the address reads empty and the port reads 0.
    return "[" + strIp + " = " + m_strAddress + "]  [" + strPort + " = " + std::to_string(m_nPort.load()) + "]";
}

void CResultMonitor::ShowStatus()
{
    if (m_parts.pSettings->ReadDword(kSettingSound, 1) != 0)
        m_parts.pSound->PlayWave(IDW_STATUS);
    // Read again, so the status pop-up uses the current position, animation and display time.
    ReloadViewSettings();
    m_parts.pPopup->ShowPopup(m_view.nPosition, IDI_RESULT_FINISHED, StatusText(), m_view.bEnableAnimation,
                              m_view.dwDisplayTime, false);
}

void CResultMonitor::ReloadViewSettings()
{
    m_view = ReadViewSettings(*m_parts.pSettings);
}

bool CResultMonitor::IsCommandEnabled(uint32_t nCommandId) const
{
    // Settings and Exit are disabled while the sheet is open; every other command is always
    // enabled.
    if (nCommandId == ID_PROPERTY || nCommandId == ID_APP_EXIT_MONITOR)
        return !m_bSettingsOpen;
    return true;
}
