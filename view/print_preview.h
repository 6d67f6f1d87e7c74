#pragma once
// The print page's preview: the pages of a tape as on paper, one under the other
// on a grey ground, at the printer's paper size and orientation. Only the page
// table is laid out up front; a page is drawn when it is painted, straight into
// the widget at the zoom, so opening costs the page table rather than a print of
// every page, and no page is kept in memory.

#include <QAbstractScrollArea>
#include <QPoint>
#include <QRectF>
#include <functional>
#include <memory>

class CSumvelleViewPrint;
class QPainter;
class QPrinter;

class CPrintPreview : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit CPrintPreview(QPrinter& printer, QWidget* parent = nullptr);
    ~CPrintPreview() override;

    // The job to preview, not yet laid out; nullptr shows no page.
    std::function<std::unique_ptr<CSumvelleViewPrint>()> makeJob;
    // Draws a page (1-based) of the laid-out job, origin at the printable area's
    // corner, in printer pixels; a test may wrap it to see which pages are drawn.
    std::function<void(QPainter&, const CSumvelleViewPrint&, int page)> drawPage;

    int pageCount() const { return pageCount_; }
    int currentPage() const { return current_; }
    void setCurrentPage(int page);
    // 1: the paper at its real size on the screen.
    qreal zoomFactor() const;
    void setZoomFactor(qreal factor);
    // Fits the current page into the view, and keeps it fitted as the view resizes.
    void fitInView();
    bool isFitting() const { return fitting_; }
    // Lays the tape out again on the printer's page.
    void updatePreview();

signals:
    // The page count, the current page or the fitted zoom changed.
    void previewChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // A page's place in the column: the paper with a border around it.
    double Border() const;
    double ItemHeight() const { return paper_.height() + 2 * Border(); }
    double ItemWidth() const { return paper_.width() + 2 * Border(); }
    // Where the column's top left corner is in the viewport.
    QPointF Origin() const;
    void UpdateScrollBars();
    void Fit();
    void CenterOn(int page);
    void FollowScroll();
    void PaintPage(QPainter& painter, int page, QPointF at) const;

    QPrinter& printer_;
    std::unique_ptr<CSumvelleViewPrint> job_;
    QRectF paper_;  // printer pixels, at (0, 0)
    QRectF area_;   // the printable area on the paper
    int pageCount_ = 0;
    int current_ = 1;
    double scale_ = 1;  // viewport pixels per printer pixel
    bool fitting_ = true;
    bool updatingBars_ = false;
    QPoint dragFrom_;
    bool dragging_ = false;
};
