// The result pop-up without its window: where it stands at each corner of the screen, its slide in,
// display time and slide out, what a click or the mouse over it does, and the messages that wait
// for it in the order they came. The window implements IPopupHost and forwards its timers, clicks
// and mouse moves here.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

/// A rectangle in screen pixels (right and bottom exclusive).
struct CPopupRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const CPopupRect&) const = default;
};

inline constexpr int kPopupWidth = 460;
inline constexpr int kPopupHeight = 120;
inline constexpr int kPopupMargin = 16;
/// Timer ids: the slide and the display time.
inline constexpr int kSlideTimerId = 100;
inline constexpr int kDisplayTimerId = 200;
/// A slide tick; the window moves kSlideStepPixels a tick, kSlideSteps ticks in and a quarter of them out.
inline constexpr uint32_t kSlideIntervalMs = 15;
inline constexpr int kSlideSteps = 40;
inline constexpr int kSlideStepPixels = 3;
/// Colours (0xRRGGBB): the pop-up's background.
inline constexpr uint32_t kPopupBackground = 0x00E0E0;
/// The icon's place in the client area.
inline constexpr int kPopupIconX = 4;
inline constexpr int kPopupIconY = 4;
/// Messages waiting behind the one shown that need not be seen (finished, reserved, the status), at
/// most: beyond, the oldest of them gives way to the new one.
inline constexpr size_t kMaxWaitingPlainPopups = 4;
/// Messages waiting in all, at most: beyond, the oldest that need not be seen gives way; a failure or
/// a cancel is never dropped for a later message, but one that finds this many failures and cancels
/// waiting is dropped.
inline constexpr size_t kMaxWaitingPopups = 64;
/// While others wait, a message's display time is shortened, but never below this (nor above its own).
inline constexpr uint32_t kShortestSharedDisplayMs = 2000;

/// The display time of a message while nWaiting others wait behind it.
uint32_t SharedDisplayTime(uint32_t dwDisplayTime, size_t nWaiting);

/// The pop-up's final place at a corner (0 top left, 1 top right, 2 bottom left, 3 bottom right;
/// anything else as 3) of the available screen area.
CPopupRect PopupFinalRect(int nPosition, const CPopupRect& area);

/// Where the text is drawn in a client area of the given size.
CPopupRect PopupTextRect(int nClientWidth, int nClientHeight);

/// The pop-up font's size in points: 9 for the Japanese locale (1041), else 8.
int PopupFontPointSize(uint32_t dwLocale);

/// What the logic asks of the window.
class IPopupHost {
public:
    virtual ~IPopupHost() = default;
    /// The screen area the pop-up stays in (the primary screen's available area).
    virtual CPopupRect AvailableArea() const = 0;
    /// Moves the window's top left corner, creating the window when it does not exist.
    virtual void MovePopup(int nLeft, int nTop) = 0;
    /// Shows it without activating it.
    virtual void ShowPopupWindow() = 0;
    /// Destroys it; the next message creates it again.
    virtual void DestroyPopupWindow() = 0;
    virtual void RepaintPopup() = 0;
    virtual void SetPopupTimer(int nTimerId, uint32_t nIntervalMs) = 0;
    virtual void KillPopupTimer(int nTimerId) = 0;
    /// The clock the display time is measured on.
    virtual std::chrono::steady_clock::time_point Now() const { return std::chrono::steady_clock::now(); }
};

class CResultPopupLogic {
public:
    explicit CResultPopupLogic(IPopupHost& host) : m_host(host) {}

    /// Shows a message at a corner, or, while one is shown, once those before it are gone: it
    /// slides in when bAnimate is 1, stays its display time (SharedDisplayTime while others wait)
    /// and slides out; without animation it stays until clicked or moused over, or its display time
    /// while others wait. bMustBeSeen: never dropped for a later message (see kMaxWaitingPopups).
    void ShowPopup(int nPosition, uint32_t nIconId, const std::string& strText, int bAnimate, uint32_t dwDisplayTime,
                   bool bMustBeSeen);
    /// A tick of one of the timers.
    void OnTimer(int nTimerId);
    /// A click (either button): closes at once; the next waiting message follows.
    void OnClick();
    /// The mouse over the window: when no slide runs, the display time ends and it slides out.
    void OnMouseMove();

    bool IsOpen() const { return m_bOpen; }
    bool IsSliding() const { return m_bSlideTimer; }
    bool IsDisplaying() const { return m_bDisplayTimer; }
    int GetLeft() const { return m_nLeft; }
    int GetTop() const { return m_nTop; }
    int GetPosition() const { return m_nPosition; }
    uint32_t GetIconId() const { return m_nIconId; }
    const std::string& GetText() const { return m_strText; }
    size_t WaitingCount() const { return m_Waiting.size(); }

private:
    struct CMessage {
        int nPosition = 3;
        uint32_t nIconId = 0;
        std::string strText;
        int bAnimate = 0;
        uint32_t dwDisplayTime = 500;
        bool bMustBeSeen = false;
    };
    /// Shows a message now.
    void Present(CMessage message);
    /// Queues a message behind the one shown, within kMaxWaitingPopups.
    void Wait(CMessage message);
    /// Starts, or shortens, the display time for the messages waiting now.
    void StartDisplayTime();
    void StopTimers();
    void StartSlide(int nDirection);
    /// Closes the window; the next waiting message follows.
    void Close();

    IPopupHost& m_host;
    std::deque<CMessage> m_Waiting;
    int m_nPosition = 3;
    uint32_t m_dwDisplayTime = 500;
    int m_bAnimate = 0;
    std::string m_strText;
    uint32_t m_nIconId = 0;
    /// When the message shown reached its place, and how long its display time runs.
    std::chrono::steady_clock::time_point m_DisplayStart;
    uint32_t m_dwDisplayRunning = 0;
    int m_nStepsLeft = 0;
    int m_nDirection = 0; // 0 sliding in, 1 sliding out
    bool m_bSlideTimer = false;
    bool m_bDisplayTimer = false;
    bool m_bOpen = false;
    int m_nLeft = 0;
    int m_nTop = 0;
};
