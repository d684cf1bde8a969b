/*
 * Shows the document's pages as a grid of thumbnails in a scroll area and lets the user pick the
 * page the page view then shows. The view copies the page view's rotation and inversion
 * (TakeTurns, TakeInvert), sizes the grid with CThumbLayout in Relayout, builds one rotated
 * display image per page in Rebuild, and paints labels, images and frames from both. ShownSize
 * depends on the turn count, so the turns are taken before Relayout and Rebuild, and Relayout runs
 * before ScrollIntoView so that it scrolls within the new grid. Clicks and Shift with a navigation
 * key go through Pick, which moves the current page and forwards it to the page view.
 */
#include "viewer/app/thumb_view.h"

#include "common/resource_locale.h"
#include "uiwidgets/control_name.h"
#include "viewer/dialogs/viewer_texts.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace viewer {

ViewKey ViewKeyOf(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Tab:
    // Shift+Tab arrives as Backtab, so mapping both to kKeyTab lets either one switch panes.
    case Qt::Key_Backtab: return kKeyTab;
    case Qt::Key_PageUp: return kKeyPageUp;
    case Qt::Key_PageDown: return kKeyPageDown;
    case Qt::Key_Up: return kKeyUp;
    case Qt::Key_Down: return kKeyDown;
    case Qt::Key_Left: return kKeyLeft;
    case Qt::Key_Right: return kKeyRight;
    case Qt::Key_Home: return kKeyHome;
    case Qt::Key_End: return kKeyEnd;
    default: return kKeyOther;
    }
}

bool ScrollByKey(QAbstractScrollArea& area, KeyAction action)
{
    QScrollBar* v = area.verticalScrollBar();
    QScrollBar* h = area.horizontalScrollBar();
    // Returns false for any action it does not scroll, so the caller can pass the key on.
    switch (action) {
    case KeyAction::PageUp: v->setValue(v->value() - v->pageStep()); return true;
    case KeyAction::PageDown: v->setValue(v->value() + v->pageStep()); return true;
    case KeyAction::LineUp: v->setValue(v->value() - v->singleStep()); return true;
    case KeyAction::LineDown: v->setValue(v->value() + v->singleStep()); return true;
    case KeyAction::PageLeft: h->setValue(h->value() - h->pageStep()); return true;
    case KeyAction::PageRight: h->setValue(h->value() + h->pageStep()); return true;
    default: return false;
    }
}

int FitWidth(QAbstractScrollArea& area, bool fit, const std::function<int(int)>& heightAt)
{
    int width = area.viewport()->width();
    Qt::ScrollBarPolicy policy = Qt::ScrollBarAsNeeded;
    // With fit on, the grid is first laid out at the full width. Only if it is then taller than
    // the viewport is a bar's width reserved and the bar forced on, so the bar does not come and
    // go as the width changes.
    if (fit) {
        // The viewport's size without scroll bars (Qt takes a bar that is always on off it).
        const int barWidth = area.verticalScrollBar()->sizeHint().width();
        QSize whole = area.maximumViewportSize();
        if (area.verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn)
            whole.rwidth() += barWidth;
        const bool bar = heightAt(whole.width()) > whole.height();
        // Example: a 400 by 300 viewport with a 16-pixel bar and a grid 500 high gives width 384
        // with the bar on. A grid 250 high keeps width 400 and turns the bar off.
        width = bar ? std::max(1, whole.width() - barWidth) : whole.width();
        policy = bar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    }
    // The policy is set only when it differs from the current one.
    if (area.verticalScrollBarPolicy() != policy)
        area.setVerticalScrollBarPolicy(policy);
    return width;
}

CTqlVwTLView::CTqlVwTLView(CTqlVwTLDoc& document, IViewerFrame& frame, CViewerAppValues& app, QWidget* parent)
    : QAbstractScrollArea(parent), m_doc(document), m_frame(frame), m_app(app)
{
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Button);
    viewport()->setAutoFillBackground(true);
    m_state.Reset();
    m_state.SetZoomStep(-4);
    m_state.SetGrey(1);
    // Fit last: setting a step clears it. The grid itself is always laid out at step -4.
    m_state.SetFit(app.cmplJustify ? 1 : 0);
}

bool CTqlVwTLView::TakeTurns()
{
    // Without a page view the turn count is taken as 0. The result says whether the count changed,
    // so callers rebuild only then.
    const int turns = m_pPageView ? m_pPageView->PageState().GetRotation() : 0;
    if (turns == m_nTurns)
        return false;
    m_nTurns = turns;
    return true;
}

bool CTqlVwTLView::TakeInvert()
{
    // Takes the page view's inversion only when it differs from the thumbnails' own. The result is
    // true when it changed.
    if (!m_pPageView || m_pPageView->PageState().GetInvert() == m_state.GetInvert())
        return false;
    m_state.SetInvert(m_pPageView->PageState().GetInvert());
    return true;
}

std::pair<int, int> CTqlVwTLView::ShownSize(const CPageImage& page) const
{
    // An odd number of quarter turns swaps the page's width and height.
    if (m_nTurns % 2 == 1)
        return {page.ShownHeight(), page.Width()};
    return {page.Width(), page.ShownHeight()};
}

void CTqlVwTLView::Relayout()
{
    // The largest shown width and height over all pages set the one cell size every thumbnail
    // shares.
    int largestW = 0, largestH = 0;
    for (const auto& page : m_doc.Pages()) { // in their true proportions, as the page view turns them
        const auto [w, h] = ShownSize(*page);
        largestW = std::max(largestW, w);
        largestH = std::max(largestH, h);
    }
    const bool fit = m_state.GetFit() != 0;
    // The trial layout always fits, so FitWidth can ask how tall the grid would be at a given
    // width before the real layout is made.
    const int width = FitWidth(*this, fit && m_doc.PageCount() > 0, [&](int trialWidth) {
        CThumbLayout trial;
        trial.Layout(trialWidth, m_doc.PageCount(), largestW, largestH, true, m_app.cmplRow, -4);
        return trial.ScrollSize().second;
    });
    m_layout.Layout(width, m_doc.PageCount(), largestW, largestH, fit, m_app.cmplRow, -4);
    const auto [w, h] = m_layout.ScrollSize();
    // Scroll ranges are the content size less the viewport, never below 0. Page steps are a tenth
    // and line steps a hundredth of the content: content 2000 high in a 500-high viewport gives
    // range 0..1500, page step 200 and line step 20.
    horizontalScrollBar()->setRange(0, std::max(0, w - viewport()->width()));
    horizontalScrollBar()->setPageStep(std::max(1, w / 10));
    horizontalScrollBar()->setSingleStep(std::max(1, w / 100));
    verticalScrollBar()->setRange(0, std::max(0, h - viewport()->height()));
    verticalScrollBar()->setPageStep(std::max(1, h / 10));
    verticalScrollBar()->setSingleStep(std::max(1, h / 100));
}

void CTqlVwTLView::Rebuild()
{
    // The processing text and wait cursor cover the rebuild and are replaced by the help text and
    // normal cursor at its end.
    m_frame.SetStatusText(0, LoadResourceString(IDS_STATUS_PROCESSING));
    m_frame.SetWaitCursor(true);
    m_images.clear();
    for (const auto& page : m_doc.Pages()) {
        auto image = std::make_unique<CDisplayImage>();
        image->SetFromBitmap(page->Bitmap()); // shares the page's pixels until inverted
        // Each image is inverted first, when needed, and then turned by the view's quarter turns.
        if (m_state.GetInvert())
            image->Invert();
        image->Rotate(90 * m_nTurns);
        m_images.push_back(std::move(image));
    }
    m_frame.SetStatusText(0, LoadResourceString(IDS_STATUS_HELP));
    m_frame.SetWaitCursor(false);
}

void CTqlVwTLView::ScrollIntoView()
{
    // CThumbLayout works out the scroll offsets from the current page and the present offsets and
    // viewport size.
    const auto [x, y] = m_layout.ScrollIntoView(m_state.GetCurrentPage(), horizontalScrollBar()->value(),
                                                verticalScrollBar()->value(), viewport()->width(),
                                                viewport()->height());
    horizontalScrollBar()->setValue(x);
    verticalScrollBar()->setValue(y);
}

void CTqlVwTLView::OnReinitialise()
{
    TakeTurns();
    m_state.SetPageCount(m_doc.PageCount());
    // The current page is kept within the new page count. With no pages it becomes 0 and the
    // images are dropped.
    m_state.SetCurrentPage(std::clamp(m_state.GetCurrentPage(), 0, std::max(0, m_doc.PageCount() - 1)));
    Relayout();
    if (m_doc.PageCount() > 0)
        Rebuild();
    else
        m_images.clear();
    ScrollIntoView();
    viewport()->update();
}

void CTqlVwTLView::OnRefresh() { OnReinitialise(); }

void CTqlVwTLView::OnCommand(int id)
{
    switch (id) {
    case ID_VIEW_INVERT:
        // Invert toggles only the thumbnails' own inversion and rebuilds them.
        m_state.ToggleInvert();
        Rebuild();
        viewport()->update();
        return;
    case ID_VIEW_ROTATE_LEFT:
    case ID_VIEW_ROTATE_RIGHT:
    case ID_VIEW_ROTATE_180:
    case ID_VIEW_RESTORE: {
        // After the page view's: the thumbnails show the pages as it now turns them (and, after
        // Restore default, no longer inverted when it is not).
        const bool turned = TakeTurns();
        const bool inverted = TakeInvert();
        if ((turned || inverted) && m_doc.PageCount() > 0) {
            Relayout();
            Rebuild();
            ScrollIntoView();
            viewport()->update();
        }
        return;
    }
    case ID_PAGE_NEXT:
    case ID_PAGE_PREVIOUS: {
        const int page = m_state.GetCurrentPage() + (id == ID_PAGE_NEXT ? 1 : -1);
        if (page >= 0 && page < m_state.GetPageCount())
            GoToPage(page);
        return;
    }
    default: return;
    }
}

void CTqlVwTLView::GoToPage(int page)
{
    // -1 selects the last page. Any other index outside the document is ignored.
    if (page == -1)
        page = m_doc.PageCount() - 1;
    if (page < 0 || page >= m_doc.PageCount())
        return;
    m_state.SetCurrentPage(page);
    ScrollIntoView();
    viewport()->update();
}

void CTqlVwTLView::paintEvent(QPaintEvent*)
{
    // Nothing is painted until the document is loaded and has pages.
    if (m_doc.PageCount() == 0 || !m_doc.Loaded())
        return;
    QPainter painter(viewport());
    // Painting uses grid coordinates, and this translation applies the scroll offsets.
    painter.translate(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    const int w = m_layout.CellWidth(), h = m_layout.CellHeight(), gap = m_layout.Gap();
    const QColor grey(128, 128, 128);
    for (int i = 0; i < m_doc.PageCount(); ++i) {
        const auto [x, y] = m_layout.CellCorner(i);
        if (m_layout.DrawsLabel()) {
            painter.setPen(palette().color(QPalette::ButtonText));
            // The page label sits in the gap above its cell, with its baseline 5 pixels plus the
            // font's ascent below the top of the gap.
            painter.drawText(QPoint(x, y - gap + 5 + painter.fontMetrics().ascent()),
                             QStringLiteral("P.%1").arg(i + 1));
        }
        if (m_layout.DrawsImage() && i < static_cast<int>(m_images.size())) {
            const auto [shownW, shownH] = ShownSize(*m_doc.Pages()[static_cast<size_t>(i)]);
            m_images[static_cast<size_t>(i)]->Draw(painter, x, y, static_cast<int>(shownW * m_layout.Scale()),
                                                   static_cast<int>(shownH * m_layout.Scale()));
        }
        painter.setPen(grey);
        painter.setBrush(Qt::NoBrush);
        // Two grey rectangles, with white lines on the right and bottom, give each cell a sunken
        // border.
        painter.drawRect(x - 1, y - 1, w + 1, h + 1);
        painter.drawRect(x - 2, y - 2, w + 3, h + 3);
        painter.setPen(Qt::white);
        painter.drawLine(x + w + 2, y - 1, x + w + 2, y + h + 2);
        painter.drawLine(x + w + 2, y + h + 2, x - 1, y + h + 2);
        const int column = i % m_layout.Columns(), row = i / m_layout.Columns();
        // The frame spans the cell's whole grid slot, gap included, widened by 4 pixels. Column 1
        // with cell width 100 and gap 20 runs from x 136 to 243.
        const QRect frame(QPoint(column * (w + gap) + gap - 4, row * (h + gap) + gap - 4),
                          QPoint((gap + w) * (column + 1) + 4 - 1, (gap + h) * (row + 1) + 4 - 1));
        // The current page's frame gets its own colour, and the others are light grey.
        painter.setPen(i == m_state.GetCurrentPage() ? QColor(0xEF, 0x10, 0x42) : QColor(192, 192, 192));
        painter.drawRect(frame);
    }
}

void CTqlVwTLView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    viewport()->update();
    // The layout is redone for the new viewport size, and the current page is kept in view.
    Relayout();
    ScrollIntoView();
}

void CTqlVwTLView::Pick(int page)
{
    const int previous = m_state.GetCurrentPage();
    m_state.SetCurrentPage(page);
    // On an empty document or the same page only the state is set. Otherwise the grid repaints and
    // scrolls, annotation editing ends before the page view is sent to the page, and the frame
    // updates its commands.
    if (m_doc.PageCount() > 0 && page != previous) {
        viewport()->update();
        ScrollIntoView();
        m_doc.EndAnnotationEdit(); // no tool work runs while editing is off
        if (m_pPageView)
            m_pPageView->GoToPage(page);
        m_frame.CommandsChanged();
    }
}

void CTqlVwTLView::mousePressEvent(QMouseEvent* event)
{
    // Any press activates this pane, but only the left button picks a page. The scroll offsets
    // turn the viewport point into grid coordinates.
    m_doc.ActivatePane(1);
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint p = event->position().toPoint() + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
    Pick(m_layout.HitTest(p.x(), p.y(), m_state.GetCurrentPage()));
}

void CTqlVwTLView::keyPressEvent(QKeyEvent* event)
{
    const ViewKey key = ViewKeyOf(event->key());
    const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
    if (key == kKeyTab) {
        m_doc.ActivatePane(2);
        return;
    }
    // With Shift held, the layout maps the navigation key to a new current page. Without it the
    // key scrolls, and keys that do not scroll go to the base class.
    if (shift) {
        if (m_doc.PageCount() > 0)
            Pick(m_layout.ShiftKey(key, m_state.GetCurrentPage()));
        return;
    }
    if (!ScrollByKey(*this, CPageViewLogic::Key(key, false)))
        QAbstractScrollArea::keyPressEvent(event);
}

bool CTqlVwTLView::focusNextPrevChild(bool)
{
    // Returning true stops Qt from moving focus itself; pane 2 is activated instead.
    m_doc.ActivatePane(2);
    return true;
}

void CTqlVwTLView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("menu%1").arg(IDR_THUMB_MENU));
    QAction* properties = menu.addAction(ControlText(IDR_THUMB_MENU, ID_FILE_PROPERTIES));
    properties->setObjectName(ControlName(ID_FILE_PROPERTIES));
    properties->setEnabled(m_doc.PageCount() > 0);
    // A menu opened from the keyboard appears near the viewport's top-left corner instead of at
    // the pointer.
    const QPoint at = event->reason() == QContextMenuEvent::Mouse ? event->globalPos()
                                                                   : viewport()->mapToGlobal(QPoint(5, 5));
    if (menu.exec(at) == properties)
        m_doc.OnCommand(ID_FILE_PROPERTIES);
}

} // namespace viewer
