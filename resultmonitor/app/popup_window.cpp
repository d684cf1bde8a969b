/*
 * Wraps the result pop-up's logic in a Qt widget. The logic places, shows and hides the window and
 * runs its timers through the IPopupHost methods here, which map those requests onto QWidget
 * moves, show/hide and Qt timers. Messages reach the logic through ShowPopup. Timer events, clicks
 * and mouse moves go back to the logic under its own timer ids. Each repaint reads the text and
 * icon id from the logic.
 */
#include "resultmonitor/app/popup_window.h"

#include "uiwidgets/control_name.h"
#include "uiwidgets/view_helpers.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimerEvent>

CResultPopup::CResultPopup(uint32_t dwLocale, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      m_logic(*this)
{
    setObjectName(QLatin1String(kPopupTitle));
    setWindowTitle(QLatin1String(kPopupTitle));
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Needed so that moves without a button pressed still reach mouseMoveEvent and the logic.
    setMouseTracking(true);
    setFixedSize(kPopupWidth, kPopupHeight);
    QFont font = QApplication::font();
    // Only the point size follows the locale; the family and the rest stay the application font's.
    font.setPointSize(PopupFontPointSize(dwLocale));
    setFont(font);
    move(10, 10);
}

void CResultPopup::ShowPopup(int nPosition, uint32_t nIconId, const std::string& strText, int bAnimate,
                             uint32_t dwDisplayTime, bool bMustBeSeen)
{
    // After the logic takes the message, update() repaints so the new text and icon show even when
    // the window is already visible.
    m_logic.ShowPopup(nPosition, nIconId, strText, bAnimate, dwDisplayTime, bMustBeSeen);
    update();
}

CPopupRect CResultPopup::AvailableArea() const
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // With no primary screen, a 1024x768 area at the origin is used, so the logic always gets a
    // rectangle.
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // Right and bottom are exclusive edges: a 1920x1040 area at (0,0) becomes {0, 0, 1920, 1040}.
    return {area.left(), area.top(), area.left() + area.width(), area.top() + area.height()};
}

void CResultPopup::MovePopup(int nLeft, int nTop)
{
    move(nLeft, nTop);
}

void CResultPopup::ShowPopupWindow()
{
    // The painted message, for assistive technology too.
    const QString text = QtText(m_logic.GetText());
    // Compared first, so a repeated call with the same text leaves the description untouched.
    if (accessibleDescription() != text)
        setAccessibleDescription(text);
    if (!isVisible())
        show();
}

void CResultPopup::DestroyPopupWindow()
{
    // The window is kept for the next message; hidden it is as good as gone.
    hide();
}

void CResultPopup::RepaintPopup()
{
    update();
}

void CResultPopup::SetPopupTimer(int nTimerId, uint32_t nIntervalMs)
{
    // One Qt timer per logic id: calling SetPopupTimer(1, 20) twice leaves only the second timer
    // in m_timers.
    KillPopupTimer(nTimerId);
    m_timers[nTimerId] = startTimer(static_cast<int>(nIntervalMs), Qt::PreciseTimer);
}

void CResultPopup::KillPopupTimer(int nTimerId)
{
    const auto it = m_timers.find(nTimerId);
    // An id that is not running is ignored.
    if (it == m_timers.end())
        return;
    killTimer(it->second);
    m_timers.erase(it);
}

void CResultPopup::timerEvent(QTimerEvent* event)
{
    // Maps Qt's id back to the logic's id by searching m_timers; timers not started here go to
    // QWidget.
    for (const auto& [nId, nQtId] : m_timers) {
        if (nQtId == event->timerId()) {
            m_logic.OnTimer(nId);
            return;
        }
    }
    QWidget::timerEvent(event);
}

void CResultPopup::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)
        m_logic.OnClick();
}

void CResultPopup::mouseMoveEvent(QMouseEvent*)
{
    m_logic.OnMouseMove();
}

void CResultPopup::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const uint32_t rgb = kPopupBackground;
    // kPopupBackground is 0xRRGGBB; the shifts split it into red, green and blue.
    painter.fillRect(rect(), QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
    // With no text, only the background is painted.
    if (m_logic.GetText().empty())
        return;
    // The icon is reloaded only when the logic's id differs from the one last loaded.
    if (m_nIconId != m_logic.GetIconId()) {
        m_nIconId = m_logic.GetIconId();
        m_icon = LoadResourcePicture(QELTA_RESOURCE_ICON, m_nIconId);
    }
    if (!m_icon.isNull())
        painter.drawPixmap(kPopupIconX, kPopupIconY, m_icon);
    painter.setFont(font());
    painter.setPen(Qt::black);
    // The text rectangle's right and bottom edges are turned into a width and height for QRect.
    const CPopupRect r = PopupTextRect(width(), height());
    // Tabs line the labels' values up; an ampersand is shown as it stands.
    painter.drawText(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextExpandTabs, QtText(m_logic.GetText()));
}
