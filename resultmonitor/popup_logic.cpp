/*
 * Places the result pop-up and runs its life as a small state machine driven by the host's timers
 * and mouse events. A message is presented at once or queued. When animated it slides in step by
 * step, stays for its display time, then slides out and closes, and closing presents the next
 * queued one. Waiting messages shorten the display time of the one shown so the queue drains
 * faster. The host does all window, timer and clock work; this code keeps only positions, flags
 * and the queue.
 */
#include "resultmonitor/popup_logic.h"

#include "resultmonitor/monitor_settings.h"

#include <algorithm>

namespace {

bool atTop(int nPosition)
{
    return nPosition == kViewTopLeft || nPosition == kViewTopRight;
}

} // namespace

CPopupRect PopupFinalRect(int nPosition, const CPopupRect& area)
{
    const int nPlaced = PlacedViewPosition(nPosition);
    const bool bLeft = nPlaced == kViewTopLeft || nPlaced == kViewBottomLeft;
    CPopupRect r;
    // Example: an area 0 to 1920 wide, placed on the right, puts left at 1920 - kPopupMargin -
    // kPopupWidth.
    r.left = bLeft ? area.left + kPopupMargin : area.right - kPopupMargin - kPopupWidth;
    r.top = atTop(nPlaced) ? area.top + kPopupMargin : area.bottom - kPopupMargin - kPopupHeight;
    r.right = r.left + kPopupWidth;
    r.bottom = r.top + kPopupHeight;
    return r;
}

CPopupRect PopupTextRect(int nClientWidth, int nClientHeight)
{
    // The client area less 22 pixels left and right and 4 above and below, moved 20 right and 4 down.
    return {22 + 20, 4 + 4, nClientWidth - 22 + 20, nClientHeight - 4 + 4};
}

int PopupFontPointSize(uint32_t dwLocale)
{
    return dwLocale == 1041 ? 9 : 8;
}

uint32_t SharedDisplayTime(uint32_t dwDisplayTime, size_t nWaiting)
{
    if (nWaiting == 0)
        return dwDisplayTime;
    // Example: 5000 ms with 3 waiting gives a 1250 ms share; the share is raised to
    // kShortestSharedDisplayMs if below it, and never exceeds the full 5000.
    const uint32_t dwShare = static_cast<uint32_t>(dwDisplayTime / (nWaiting + 1));
    return std::min(dwDisplayTime, std::max(kShortestSharedDisplayMs, dwShare));
}

void CResultPopupLogic::StopTimers()
{
    if (m_bSlideTimer)
        m_host.KillPopupTimer(kSlideTimerId);
    if (m_bDisplayTimer)
        m_host.KillPopupTimer(kDisplayTimerId);
    m_bSlideTimer = m_bDisplayTimer = false;
}

void CResultPopupLogic::StartSlide(int nDirection)
{
    m_nStepsLeft = kSlideSteps;
    m_nDirection = nDirection;
    m_bSlideTimer = true;
    m_host.SetPopupTimer(kSlideTimerId, kSlideIntervalMs);
}

void CResultPopupLogic::StartDisplayTime()
{
    const uint32_t dwTime = SharedDisplayTime(m_dwDisplayTime, m_Waiting.size());
    if (m_bDisplayTimer) {
        // A new share only ever shortens a running timer, never lengthens it.
        if (dwTime >= m_dwDisplayRunning)
            return;
        m_host.KillPopupTimer(kDisplayTimerId);
    }
    // What is left of the time, counted from when the message reached its place.
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(m_host.Now() - m_DisplayStart).count();
    // Example: a 2500 ms share set 1000 ms after the message reached its place leaves 1500 ms; a
    // share already used up gives 0.
    const uint32_t dwLeft = elapsed >= dwTime ? 0 : dwTime - static_cast<uint32_t>(elapsed);
    m_dwDisplayRunning = dwTime;
    m_bDisplayTimer = true;
    m_host.SetPopupTimer(kDisplayTimerId, dwLeft);
}

void CResultPopupLogic::Close()
{
    StopTimers();
    if (m_bOpen)
        m_host.DestroyPopupWindow();
    m_bOpen = false;
    if (!m_Waiting.empty()) {
        CMessage next = std::move(m_Waiting.front());
        m_Waiting.pop_front();
        Present(std::move(next));
    }
}

void CResultPopupLogic::ShowPopup(int nPosition, uint32_t nIconId, const std::string& strText, int bAnimate,
                                  uint32_t dwDisplayTime, bool bMustBeSeen)
{
    CMessage message{nPosition, nIconId, strText, bAnimate, dwDisplayTime, bMustBeSeen};
    if (m_bOpen)
        Wait(std::move(message));
    else
        Present(std::move(message));
}

void CResultPopupLogic::Wait(CMessage message)
{
    const auto isPlain = [](const CMessage& m) { return !m.bMustBeSeen; };
    const auto oldestPlain = std::find_if(m_Waiting.begin(), m_Waiting.end(), isPlain);
    const auto nPlain = static_cast<size_t>(std::count_if(m_Waiting.begin(), m_Waiting.end(), isPlain));
    // The oldest plain message is dropped when a new plain one would pass kMaxWaitingPlainPopups
    // or the queue is full; must-be-seen messages are not dropped here.
    if (oldestPlain != m_Waiting.end()
        && ((!message.bMustBeSeen && nPlain >= kMaxWaitingPlainPopups) || m_Waiting.size() >= kMaxWaitingPopups))
        m_Waiting.erase(oldestPlain);
    // Still full means every waiting message must be seen, and the new one is then not queued.
    if (m_Waiting.size() >= kMaxWaitingPopups)
        return;
    // A message shown without animation gets no display timer until something waits, so it gets
    // one here; during a slide-in, the timer starts when the slide ends.
    m_Waiting.push_back(std::move(message));
    // The one shown makes room sooner: its display time shortens, or starts when it had none.
    if (m_bDisplayTimer || (m_bAnimate != 1 && !m_bSlideTimer))
        StartDisplayTime();
}

void CResultPopupLogic::Present(CMessage message)
{
    m_nIconId = message.nIconId;
    m_nPosition = PlacedViewPosition(message.nPosition);
    m_strText = std::move(message.strText);
    m_dwDisplayTime = message.dwDisplayTime;
    m_bAnimate = message.bAnimate;
    m_bOpen = true;
    const CPopupRect final = PopupFinalRect(m_nPosition, m_host.AvailableArea());
    m_nLeft = final.left;
    m_nTop = final.top;
    if (m_bAnimate == 1) {
        // Start a whole height beyond the final place, on the screen edge's side.
        m_nTop += atTop(m_nPosition) ? -kPopupHeight : kPopupHeight;
        StartSlide(0);
    }
    m_host.MovePopup(m_nLeft, m_nTop);
    m_host.ShowPopupWindow();
    // Without animation, the display time counts from now; with nothing waiting, the message stays
    // until clicked or hovered.
    if (m_bAnimate != 1) {
        m_DisplayStart = m_host.Now();
        if (!m_Waiting.empty())
            StartDisplayTime();
    }
}

void CResultPopupLogic::OnTimer(int nTimerId)
{
    if (nTimerId == kDisplayTimerId) {
        // A tick that arrives after the timer was stopped is ignored.
        if (!m_bDisplayTimer)
            return;
        m_host.KillPopupTimer(kDisplayTimerId);
        m_bDisplayTimer = false;
        StartSlide(1);
        return;
    }
    if (nTimerId != kSlideTimerId || !m_bSlideTimer)
        return;
    if (m_nStepsLeft > 0) {
        // Sliding in moves away from the screen edge, sliding out toward it.
        const bool bDown = atTop(m_nPosition) == (m_nDirection == 0);
        m_nTop += bDown ? kSlideStepPixels : -kSlideStepPixels;
        m_host.MovePopup(m_nLeft, m_nTop);
        m_host.ShowPopupWindow();
        // Sliding out spends steps four times as fast, so it ends after about a quarter of the
        // ticks and distance of sliding in.
        m_nStepsLeft -= m_nDirection == 0 ? 1 : 4;
        m_host.RepaintPopup();
        return;
    }
    m_host.KillPopupTimer(kSlideTimerId);
    m_bSlideTimer = false;
    if (m_nDirection == 1) {
        Close();
        return;
    }
    // An animated message's display time begins only once it sits in its final place.
    m_DisplayStart = m_host.Now();
    StartDisplayTime();
}

void CResultPopupLogic::OnClick()
{
    Close();
}

void CResultPopupLogic::OnMouseMove()
{
    // Hovering starts the slide-out early; it does nothing while the pop-up is closed or already
    // sliding.
    if (!m_bOpen || m_bSlideTimer)
        return;
    if (m_bDisplayTimer)
        m_host.KillPopupTimer(kDisplayTimerId);
    m_bDisplayTimer = false;
    StartSlide(1);
}
