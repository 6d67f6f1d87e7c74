/*
 * Shows the laid-out pages of a print job in a scrollable column and draws just those that a paint
 * event touches. updatePreview obtains the job and the page geometry in printer pixels; scale_
 * turns these into viewport pixels, and Origin turns the scroll bar values into the column's
 * position. The view is either fitted, where each resize rescales and recentres the current page,
 * or at a fixed zoom. Scrolling by the user picks the current page through FollowScroll, while
 * code that moves the bars itself sets updatingBars_ to keep that from happening.
 */
#include "view/print_preview.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPrinter>
#include <QRadialGradient>
#include <QScrollBar>
#include <algorithm>
#include <climits>
#include <cmath>

#include "view/view_print.h"

namespace {

// Scroll bars count in int; a column of many pages at a high zoom is cut there.
int ScrollRange(double content, int view) {
    // Content that fits gives 0, which leaves nothing to scroll. Otherwise the range is the
    // overhang rounded up: content 1250.3 in a view of 600 gives 651.
    return static_cast<int>(std::clamp(std::ceil(content) - view, 0.0, double(INT_MAX / 2)));
}

}  // namespace

CPrintPreview::CPrintPreview(QPrinter& printer, QWidget* parent)
    : QAbstractScrollArea(parent), printer_(printer) {
    drawPage = [](QPainter& p, const CSumvelleViewPrint& job, int page) { job.OnPrint(p, page); };
    // Qt no longer clears the viewport before a paint, so paintEvent has to fill the whole exposed
    // rectangle itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setCursor(Qt::OpenHandCursor);
}

// Defined here because destroying job_ needs the complete CSumvelleViewPrint, which the header
// only declares.
CPrintPreview::~CPrintPreview() = default;

double CPrintPreview::Border() const {
    // A paper of 2000 x 3000 printer pixels gets a border of 120, so its item in the column is
    // 2240 x 3240.
    return std::max(paper_.width(), paper_.height()) / 25;
}

QPointF CPrintPreview::Origin() const {
    const QSize view = viewport()->size();
    const double w = ItemWidth() * scale_, h = pageCount_ * ItemHeight() * scale_;
    // A column smaller than the view sits in its middle.
    return {w < view.width() ? (view.width() - w) / 2 : -horizontalScrollBar()->value(),
            h < view.height() ? (view.height() - h) / 2 : -verticalScrollBar()->value()};
}

// Converts the scale between pixels into one between real sizes: at 1200 dpi on the printer and 96
// on the screen, a scale of 0.08 is a zoom of 1. Without a usable resolution it answers 1.
qreal CPrintPreview::zoomFactor() const {
    const int printerDpi = printer_.logicalDpiY(), dpi = logicalDpiY();
    return printerDpi > 0 && dpi > 0 ? scale_ * printerDpi / dpi : 1.0;
}

void CPrintPreview::setZoomFactor(qreal factor) {
    const int printerDpi = printer_.logicalDpiY(), dpi = logicalDpiY();
    // Written as a negation so that NaN is rejected along with zero and negative factors.
    if (printerDpi <= 0 || dpi <= 0 || !(factor > 0)) return;
    fitting_ = false;
    // The point in the middle of the view stays there.
    const QPointF middle =
        (QPointF(viewport()->width(), viewport()->height()) / 2 - Origin()) / scale_;
    // The middle above is in printer pixels and had to be computed with the old scale. The new
    // ranges must be set next, because a scroll bar clamps its value to the range it has at that
    // moment.
    scale_ = factor * dpi / printerDpi;
    UpdateScrollBars();
    updatingBars_ = true;
    horizontalScrollBar()->setValue(qRound(middle.x() * scale_ - viewport()->width() / 2.0));
    verticalScrollBar()->setValue(qRound(middle.y() * scale_ - viewport()->height() / 2.0));
    updatingBars_ = false;
    viewport()->update();
    // The guarded moves above did not update the current page, so it is done once here.
    // previewChanged is emitted only if that page differs, not for the zoom itself.
    FollowScroll();
}

void CPrintPreview::fitInView() {
    fitting_ = true;
    Fit();
    viewport()->update();
}

void CPrintPreview::Fit() {
    if (pageCount_ == 0 || paper_.isEmpty()) return;
    // Two pixels of ground stay around the page.
    const double w = std::max(1, viewport()->width() - 4),
                 h = std::max(1, viewport()->height() - 4);
    const double before = scale_;
    // The tighter direction decides: 800 x 1000 usable pixels and an item of 1600 x 2500 give
    // min(0.5, 0.4) = 0.4.
    scale_ = std::min(w / ItemWidth(), h / ItemHeight());
    UpdateScrollBars();
    CenterOn(current_);
    if (scale_ != before) emit previewChanged();
}

void CPrintPreview::CenterOn(int page) {
    const double ih = ItemHeight() * scale_;
    updatingBars_ = true;
    horizontalScrollBar()->setValue(qRound(ItemWidth() * scale_ / 2 - viewport()->width() / 2.0));
    // Pages count from 1, so page - 0.5 is the middle of the item. With items 500 high and a view
    // of 600, page 3 has its middle at 1250 and the bar goes to 950; page 1 would need -50, which
    // the bar clamps to 0.
    verticalScrollBar()->setValue(qRound((page - 0.5) * ih - viewport()->height() / 2.0));
    updatingBars_ = false;
}

void CPrintPreview::UpdateScrollBars() {
    const bool content = pageCount_ > 0 && !paper_.isEmpty();
    const QSize view = viewport()->size();
    const double w = content ? ItemWidth() * scale_ : 0;
    const double h = content ? pageCount_ * ItemHeight() * scale_ : 0;
    // Shrinking a range can change a bar's value and so call scrollContentsBy; the flag keeps the
    // current page from changing meanwhile.
    updatingBars_ = true;
    QScrollBar* hb = horizontalScrollBar();
    QScrollBar* vb = verticalScrollBar();
    hb->setRange(0, ScrollRange(w, view.width()));
    hb->setPageStep(view.width());
    hb->setSingleStep(std::max(1, view.width() / 20));
    vb->setRange(0, ScrollRange(h, view.height()));
    // Fitted, a step of the wheel or Page Down is one page.
    const int step = content ? std::max(1, qRound(ItemHeight() * scale_)) : 1;
    vb->setPageStep(fitting_ ? step : view.height());
    vb->setSingleStep(fitting_ ? step : std::max(1, view.height() / 20));
    updatingBars_ = false;
}

void CPrintPreview::setCurrentPage(int page) {
    if (page < 1 || page > pageCount_ || page == current_) return;
    if (fitting_) {
        CenterOn(page);
    } else {
        // The page's corner just inside the view's.
        updatingBars_ = true;
        horizontalScrollBar()->setValue(qRound(Border() * scale_) - 10);
        verticalScrollBar()->setValue(qRound(((page - 1) * ItemHeight() + Border()) * scale_) - 10);
        updatingBars_ = false;
    }
    // Assigned directly rather than derived from the scroll position: near the end of the column
    // the bar may stop short, and FollowScroll could then choose another page than the one asked
    // for.
    current_ = page;
    viewport()->update();
    emit previewChanged();
}

void CPrintPreview::updatePreview() {
    job_ = makeJob ? makeJob() : nullptr;
    // The layout happens in OnBeginPrinting, so it comes before pageCount is read. A job that
    // refuses is dropped and the preview shows no page.
    if (job_ && !job_->OnBeginPrinting(printer_)) job_.reset();
    const QPageLayout layout = printer_.pageLayout();
    const int resolution = printer_.resolution();
    paper_ = QRectF(QPointF(0, 0), QSizeF(layout.fullRectPixels(resolution).size()));
    // When the printer is in full page mode Qt returns the whole sheet here, so area_ equals
    // paper_ and PaintPage washes out no margin.
    area_ = QRectF(layout.paintRectPixels(resolution));
    pageCount_ = job_ && !paper_.isEmpty() ? job_->pageCount() : 0;
    // Stays at least 1 even without pages; a shorter new layout moves the current page back to its
    // last one.
    current_ = std::clamp(current_, 1, std::max(1, pageCount_));
    if (fitting_)
        Fit();
    else
        UpdateScrollBars();
    viewport()->update();
    emit previewChanged();
}

void CPrintPreview::FollowScroll() {
    if (updatingBars_ || pageCount_ == 0 || paper_.isEmpty()) return;
    // The page that takes the most of the view; the first of equals.
    const QRectF view(QPointF(0, 0), QSizeF(viewport()->size()));
    const QPointF o = Origin();
    const double ih = ItemHeight() * scale_;
    const int first = std::clamp(static_cast<int>(std::floor(-o.y() / ih)), 0, pageCount_ - 1);
    const int last =
        std::clamp(static_cast<int>(std::floor((view.height() - o.y()) / ih)), 0, pageCount_ - 1);
    int best = current_;
    double bestArea = 0;
    for (int i = first; i <= last; ++i) {
        // The visible part of the item. With items 500 high, a view of 600 and the bar at 300,
        // page 1 shows 200 pixels and page 2 shows 400, so page 2 wins.
        const QRectF r = QRectF(o.x(), o.y() + i * ih, ItemWidth() * scale_, ih) & view;
        const double area = r.width() * r.height();
        if (area > bestArea || (area == bestArea && i + 1 < best)) {
            bestArea = area;
            best = i + 1;
        }
    }
    if (best == current_) return;
    current_ = best;
    emit previewChanged();
}

void CPrintPreview::scrollContentsBy(int, int) {
    // Everything is repainted instead of shifting pixels, as pages are drawn at their new place
    // directly from the job.
    viewport()->update();
    FollowScroll();
}

void CPrintPreview::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    if (fitting_)
        Fit();
    else
        UpdateScrollBars();
}

void CPrintPreview::paintEvent(QPaintEvent* event) {
    QPainter p(viewport());
    p.fillRect(event->rect(), Qt::gray);
    if (pageCount_ == 0 || paper_.isEmpty() || !job_) return;
    // Rules thinner than a pixel blend in rather than snap to whole pixels.
    p.setRenderHints(QPainter::TextAntialiasing | QPainter::Antialiasing);
    const QPointF o = Origin();
    const double ih = ItemHeight() * scale_;
    const QRect r = event->rect();
    const int first =
        std::clamp(static_cast<int>(std::floor((r.top() - o.y()) / ih)), 0, pageCount_ - 1);
    // QRect::bottom() is the last row inside the rectangle, so 1 is added to get its lower edge.
    const int last =
        std::clamp(static_cast<int>(std::floor((r.bottom() + 1 - o.y()) / ih)), 0, pageCount_ - 1);
    // A page is drawn only where its paper or shadow shows, not for its strip of ground.
    const QSizeF paper =
        QSizeF(paper_.width() * 1.01, paper_.height() + paper_.width() / 100) * scale_;
    for (int i = first; i <= last; ++i) {
        const QPointF at = o + QPointF(Border(), i * ItemHeight() + Border()) * scale_;
        if (QRectF(at, paper).intersects(r)) PaintPage(p, i + 1, at);
    }
}

void CPrintPreview::PaintPage(QPainter& p, int page, QPointF at) const {
    p.save();
    p.translate(at);
    p.scale(scale_, scale_);
    // A shadow along the right and the bottom edge, a hundredth of the paper wide.
    const double w = paper_.width(), h = paper_.height(), s = w / 100;
    QLinearGradient right(w, 0, w + s, 0);
    QLinearGradient bottom(0, h, 0, h + s);
    QRadialGradient corner(QPointF(w, h), s);
    for (QGradient* g : std::initializer_list<QGradient*>{&right, &bottom, &corner}) {
        g->setColorAt(0, QColor(0, 0, 0, 255));
        g->setColorAt(1, QColor(0, 0, 0, 0));
    }
    // The strips start one shadow width in from the top and the left, which makes the shadow look
    // cast from the upper left; the radial gradient joins them at the corner.
    p.fillRect(QRectF(w, s, s, h - s), right);
    p.fillRect(QRectF(s, h, w - s, s), bottom);
    p.fillRect(QRectF(w, h, s, s), corner);
    p.fillRect(paper_, Qt::white);

    p.setClipRect(paper_, Qt::IntersectClip);
    p.translate(area_.topLeft());
    // drawPage has to leave the painter's transform as it found it, since the offset is undone by
    // an opposite translate and the margins are drawn afterwards.
    if (drawPage) drawPage(p, *job_, page);
    p.translate(-area_.topLeft());
    if (area_ != paper_) {
        // What the printer cannot reach looks washed out.
        QPainterPath margins;
        margins.addRect(paper_);
        // The path's default odd-even rule leaves the inner rectangle unfilled, so only the ring
        // between paper and printable area is painted.
        margins.addRect(area_);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 180));
        p.drawPath(margins);
    }
    p.restore();
}

void CPrintPreview::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
    dragging_ = true;
    dragFrom_ = event->position().toPoint();
    viewport()->setCursor(Qt::ClosedHandCursor);
}

void CPrintPreview::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) return QAbstractScrollArea::mouseMoveEvent(event);
    // The paper follows the hand.
    const QPoint at = event->position().toPoint(), moved = at - dragFrom_;
    // Each move is measured from the previous one. The bars are set without the guard, so dragging
    // also updates the current page; it does not end fitting, and a later resize recentres that
    // page.
    dragFrom_ = at;
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - moved.x());
    verticalScrollBar()->setValue(verticalScrollBar()->value() - moved.y());
}

void CPrintPreview::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging_ || event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mouseReleaseEvent(event);
    dragging_ = false;
    viewport()->setCursor(Qt::OpenHandCursor);
}
