/*
 * Shows a document's tape in a scrolling viewport and draws its own blinking caret over it.
 * Document changes arrive in OnUpdate, which refreshes the remembered longest line, adjusts the
 * scroll ranges and ends in UpdateCaret and a full repaint. UpdateCaret first carries out a
 * pending scroll request, then turns the tape's caret line and column into viewport pixels. Since
 * caretPos_ depends on font, margins and scroll position, the handlers that change these call
 * UpdateCaret too. The painting itself is left to PaintTape, which gets a snapshot of the view's
 * state from PaintState.
 */
#include "view/sumvelle_view.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QMetaMethod>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>
#include <climits>
#include <cmath>

#include "document/editing.h"
#include "document/qt/sumvelle_doc.h"
#include "engine/line_rules.h"
#include "engine/tape.h"
#include "resources/string_table.h"
#include "settings/config.h"
#include "view/paper_cache.h"
#include "view/rename_box.h"
#include "view/tape_accessible.h"

namespace {

QString Text(int id) { return QString::fromStdU16String(sv::strings::Get(id)); }

// The Scratchpad set grows by the label's cell height once per process.
bool& ScratchpadMarginsGrown() {
    static bool grown = false;
    return grown;
}

QFont MakeLabelFont() {
    QFont f(QStringLiteral("Comic Sans MS"));
    f.setPointSize(10);
    f.setWeight(QFont::Bold);
    f.setItalic(true);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

}  // namespace

// margins_ starts on the normal set so that it is valid before ChooseMargins runs in Initialize.
CSumvelleView::CSumvelleView(CSumvelleDoc* doc, QWidget* parent)
    : QAbstractScrollArea(parent), doc_(doc), margins_(&NormalMargins()) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    // Qt no longer clears the background with this attribute, so paintEvent has to cover the whole
    // exposed area, even without a document.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, true);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setAcceptDrops(true);
    setAcceptDrops(true);
    caretTimer_.setInterval(500);
    connect(&caretTimer_, &QTimer::timeout, this, &CSumvelleView::BlinkCaret);
    renameBox_ = new CVariableRenameEdit(this);
    Initialize();
}

CSumvelleView::~CSumvelleView() {
    // The callback holds a bare pointer to this view and, unlike the signal connections, does not
    // go away with it; left in place, the document would call a destroyed view.
    if (doc_ && doc_->typeOnVariableName) doc_->typeOnVariableName = nullptr;
}

void CSumvelleView::Initialize() {
    CTapeAccessible::InstallFactory();
    InitViewResources();
    CopyIconImage(0);  // loads the four icons once
    if (doc_ && doc_->isScratchpad()) {
        labelText_ = Text(1051);
        labelFont_ = MakeLabelFont();
        const QFontMetrics fm(labelFont_);
        labelStep_ = fm.horizontalAdvance(labelText_ + QStringLiteral("WW"));
        if (!ScratchpadMarginsGrown()) {
            ScratchpadMarginsGrown() = true;
            // The set is shared, so the growth must not repeat for each view. A label height of 18
            // widens the left margin by 22.
            ScratchpadMargins().left += fm.height() + 4;
        }
    }
    // The margins and the longest line must be known before SetTapeFont, which computes the scroll
    // ranges from both.
    ChooseMargins();
    if (doc_) longestLength_ = doc_->longestLineLength();
    SetTapeFont(sv::Config().FontName, static_cast<int>(sv::Config().FontSize));
    if (doc_) {
        connect(doc_, &CSumvelleDoc::updated, this, &CSumvelleView::OnUpdate);
        // The view can outlive its document; the null pointer is what the other methods test for.
        connect(doc_, &QObject::destroyed, this, [this] { doc_ = nullptr; });
        connect(doc_, &CSumvelleDoc::caretMoved, this, &CSumvelleView::CaretMoved);
        // The line number only serves to check that the line exists. What scrolls into view is the
        // tape's own caret.
        connect(doc_, &CSumvelleDoc::showLineRequested, this, [this](int line) {
            const sv::TapeLine* shown = doc_ ? doc_->tape().Line(line) : nullptr;
            if (!shown) return;
            RequestEnsureCaretVisible();
            UpdateCaret();
            RepaintAll();
        });
        doc_->typeOnVariableName = [this](const QString& text) { return TypeOnVariableName(text); };
    }
}

int CSumvelleView::paper() const {
    if (paperOverride_) return paperOverride_;
    const int p = static_cast<int>(sv::Config().PaperBackgroundResId);
    // A stored value outside the known papers falls back to yellow.
    return p >= PaperGray && p <= PaperNone ? p : PaperYellow;
}

void CSumvelleView::SetPaperOverride(int p) {
    paperOverride_ = p;
    PaperChanged();
}

void CSumvelleView::ChooseMargins() {
    // The wider scratchpad margins apply only while a paper is shown; with PaperNone a scratchpad
    // uses the normal ones.
    const bool scratch = doc_ && doc_->isScratchpad() && paper() != PaperNone;
    margins_ = scratch ? &ScratchpadMargins() : &NormalMargins();
}

void CSumvelleView::PaperChanged() {
    // Must come before the scroll sizes, which include the margins.
    ChooseMargins();
    totalWidth_ = totalHeight_ = -1;
    UpdateScrollSizes();
    RepaintAll();
    UpdateCaret();
}

// longestLength_ counts characters, not pixels, so a new font needs new products but no new scan
// of the document.
void CSumvelleView::SetTapeFont(const QString& face, int pointSize) {
    fonts_.Create(face, viewport(), pointSize, 1.0, false);
    totalWidth_ = totalHeight_ = -1;
    RepaintAll();
    ApplyScrollSizes();
    UpdateCaret();
}

TapePaintState CSumvelleView::PaintState() const {
    TapePaintState s;
    s.paper = paper();
    s.scratchpad = doc_ && doc_->isScratchpad();
    // The tape still counts as focused while the user types in the rename box.
    s.focused = hasFocus() || (renameBox_ && renameBox_->hasFocus());
    s.caretOnResult = resultCaretLine_ >= 0;
    s.caretOnName = nameCaretLine_ >= 0;
    s.mouseInside = mouseInside_;
    s.leftButtonDown = leftButtonDown_;
    s.mouse = mousePos_;
    s.labelFont = labelFont_;
    s.labelText = labelText_;
    s.labelStep = labelStep_;
    return s;
}

void CSumvelleView::paintEvent(QPaintEvent* event) {
    QPainter p(viewport());
    if (!doc_) {
        p.fillRect(event->rect(), Qt::white);
        return;
    }
    const QSize client = viewport()->size();
    // The paper cache is shared, so a narrower view asks for at least the cached width: a client
    // width of 600 with 900 cached requests 900, and views of different widths do not shrink it in
    // turn.
    if (HasTexture(paper()))
        RebuildPaper(std::max(client.width(), SharedPaperCache().width), client.height(),
                     fonts_.lineHeight, fonts_.ascent, NormalMargins().top, paper());
    TapeViewport vp;
    vp.sx = horizontalScrollBar()->value();
    vp.sy = verticalScrollBar()->value();
    vp.clientWidth = client.width();
    vp.clientHeight = client.height();
    vp.clip = event->rect();
    TapePaintResult result;
    PaintTape(p, doc_->tape(), fonts_, *margins_, SettingsColors(), PaintState(), vp, &result);
    if (!result.copyIconRect.isNull()) copyIconRect_ = result.copyIconRect;
    iconHot_ = result.iconHot;
    // Drawn last so that the tape does not cover it.
    if (caretExists_ && caretOn_) p.fillRect(CaretRect(), Qt::black);
}

QImage CSumvelleView::RenderToImage() {
    QImage image(viewport()->size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    if (!doc_) return image;
    QPainter p(&image);
    TapeViewport vp;
    vp.sx = horizontalScrollBar()->value();
    vp.sy = verticalScrollBar()->value();
    vp.clientWidth = image.width();
    vp.clientHeight = image.height();
    vp.clip = image.rect();
    if (HasTexture(paper()))
        RebuildPaper(std::max(image.width(), SharedPaperCache().width), image.height(),
                     fonts_.lineHeight, fonts_.ascent, NormalMargins().top, paper());
    // Passing no result leaves copyIconRect_ and iconHot_ as the last real paint set them.
    PaintTape(p, doc_->tape(), fonts_, *margins_, SettingsColors(), PaintState(), vp, nullptr);
    if (caretExists_ && caretOn_) p.fillRect(CaretRect(), Qt::black);
    return image;
}

void CSumvelleView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // A resize leaves the tape's extents unchanged, so ApplyScrollSizes would return early and
    // keep the old ranges and page steps; -1 matches no real extent and forces the calculation.
    totalWidth_ = totalHeight_ = -1;
    ApplyScrollSizes();
    UpdateCaret();
}

// Nothing is shifted on screen: everything is painted anew, and the caret's viewport position is
// recalculated for the new offset.
void CSumvelleView::scrollContentsBy(int, int) {
    RepaintAll();
    UpdateCaret();
}

int CSumvelleView::VisibleRows() const {
    // Gives 0 until the font is measured; a height of 100 with lines of 16 gives 6.
    return fonts_.lineHeight > 0 ? viewport()->height() / fonts_.lineHeight : 0;
}

void CSumvelleView::UpdateScrollSizes() {
    if (doc_) longestLength_ = doc_->longestLineLength();
    ApplyScrollSizes();
}

void CSumvelleView::ApplyScrollSizes() {
    if (!doc_ || !fonts_.IsMeasured()) return;
    const sv::Tape& t = doc_->tape();
    const ViewMargins& m = *margins_;
    // A line may be as long as a file may be big: the pixel width saturates
    // rather than overflowing.
    const int width = static_cast<int>(std::min<long long>(
        static_cast<long long>(longestLength_) * fonts_.charWidth + m.left + m.right, INT_MAX / 2));
    const int height = t.LineCount() * fonts_.lineHeight + m.top + m.bottom;
    if (width == totalWidth_ && height == totalHeight_) return;
    totalWidth_ = width;
    totalHeight_ = height;
    const QSize client = viewport()->size();
    // The page is a whole number of rows, at least one: a height of 250 with lines of 16 gives
    // 240. A tape 1610 high then scrolls to 1370 rather than 1360, so the last row is not cut by
    // the partial row.
    const int pageV = fonts_.lineHeight * std::max(1, client.height() / fonts_.lineHeight);
    QScrollBar* v = verticalScrollBar();
    QScrollBar* h = horizontalScrollBar();
    v->setRange(0, std::max(0, height - pageV));
    v->setPageStep(pageV);
    v->setSingleStep(fonts_.lineHeight);
    h->setRange(0, std::max(0, width - client.width()));
    h->setPageStep(std::max(1, client.width()));
    h->setSingleStep(std::max(1, width));
    EnsureCaretVisible();
}

void CSumvelleView::EnsureCaretVisible() {
    if (!doc_ || !fonts_.IsMeasured()) return;
    const sv::Tape& t = doc_->tape();
    QScrollBar* v = verticalScrollBar();
    QScrollBar* h = horizontalScrollBar();
    const ViewMargins& m = *margins_;
    const int lh = fonts_.lineHeight, cw = fonts_.charWidth;
    int top = m.top + t.caretLine * lh;
    int left = m.left + t.caretColumn * cw;
    // On the first line or column the target is the very start, so that the margin before it comes
    // into view as well.
    if (t.caretLine == 0) top = v->minimum();
    if (t.caretColumn == 0) left = h->minimum();
    // At the end of a longest line the view scrolls fully right.
    const sv::TapeLine* caretLine = t.CurrentLine();
    // Adding the page step puts the target beyond the page at any scroll position, and the clamp
    // below then settles on the maximum, which shows the right margin.
    if (caretLine && t.caretColumn > 0 && t.caretColumn == longestLength_ &&
        static_cast<int>(caretLine->text.size()) == longestLength_)
        left = h->maximum() + h->pageStep();
    const int oldV = v->value(), oldH = h->value();
    const int pageV = v->pageStep();
    if (top < v->value()) {
        v->setValue(std::max(0, top));
    } else if (top + lh > v->value() + pageV) {
        // Leaves half a line free below the caret: with lines of 16, a page of 240 and a caret top
        // of 400 the view moves to 184 and ends at 424, 8 past the row.
        v->setValue(std::clamp(top - pageV + static_cast<int>(std::floor(1.5 * lh)), 0, v->maximum()));
    }
    const int pageH = h->pageStep();
    if (left < h->value()) {
        h->setValue(std::max(0, left));
    } else if (left + cw > h->value() + pageH) {
        // Puts the caret about three quarters across, leaving room to type on: with a page of 400,
        // characters 8 wide and left at 600, the view moves to 308 and the caret stands at 292.
        h->setValue(std::min(left + cw - static_cast<int>(std::floor(0.75 * pageH)), h->maximum()));
    }
    if (v->value() != oldV || h->value() != oldH) RepaintAll();
}

QRect CSumvelleView::CaretRect() const { return QRect(caretPos_, QSize(1, std::max(1, fonts_.lineHeight))); }

void CSumvelleView::BlinkCaret() {
    if (!caretExists_) return;
    caretOn_ = !caretOn_;
    viewport()->update(CaretRect());
}

// Dereferences doc_ unchecked, as CaretOnVariableName does; the caller has to test it first, as
// UpdateCaret does.
bool CSumvelleView::CaretOnBlockResult() const {
    const sv::Tape& t = doc_->tape();
    return t.calculatorMode && sv::InProtectedHead(t, t.caretLine, t.caretColumn);
}

bool CSumvelleView::CaretOnVariableName() const {
    const sv::Tape& t = doc_->tape();
    return sv::OnVariableName(t, t.caretLine, t.caretColumn);
}

void CSumvelleView::UpdateCaret() {
    if (!doc_ || !fonts_.IsMeasured()) return;
    CTapeAccessible::Notify(this, CSumvelleDoc::kHintCaret);
    if (ensureRequested_) {
        // Cleared before scrolling, because a moved scroll bar re-enters UpdateCaret through
        // scrollContentsBy and would otherwise start the same request again.
        ensureRequested_ = false;
        EnsureCaretVisible();
    }
    const sv::Tape& t = doc_->tape();
    // Column 5 with characters 8 wide, a left margin of 20 and a scroll offset of 10 lands at x
    // 50.
    const QPoint pos(t.caretColumn * fonts_.charWidth + margins_->left - horizontalScrollBar()->value(),
                     t.caretLine * fonts_.lineHeight + margins_->top - verticalScrollBar()->value());
    if (pos != caretPos_) {
        // The old place must be invalidated before caretPos_ changes, since CaretRect is computed
        // from it.
        if (caretExists_) viewport()->update(CaretRect());
        caretPos_ = pos;
        if (caretExists_) {
            // A moved caret is shown at once and its blink period starts over, so it stays visible
            // during steady typing.
            caretOn_ = true;
            caretTimer_.start();
            viewport()->update(CaretRect());
        }
    }
    const int resultLine = CaretOnBlockResult() ? t.caretLine : -1;
    const int nameLine = CaretOnVariableName() ? t.caretLine : -1;
    // Both lines feed PaintState, so the tape is repainted when the caret enters or leaves a block
    // result or a variable name, or moves to another such line.
    if (resultLine != resultCaretLine_ || nameLine != nameCaretLine_) {
        resultCaretLine_ = resultLine;
        nameCaretLine_ = nameLine;
        RepaintAll();
    }
    static const QMetaMethod resultSignal = QMetaMethod::fromSignal(&CSumvelleView::currentResultChanged);
    // The result text is worked out only when someone listens, and sent only when it differs from
    // the last one.
    if (doc_ && isSignalConnected(resultSignal)) {
        const QString result = doc_->CurrentResultText(true);
        if (result != lastResultText_) {
            lastResultText_ = result;
            emit currentResultChanged(result);
        }
    }
}

void CSumvelleView::OnUpdate(int hint) {
    if (!doc_) return;
    if (hint == CSumvelleDoc::kHintChanged) {
        const sv::Tape& t = doc_->tape();
        longestLength_ = doc_->longestLineLength();
        // Edits that keep both the line count and the longest length, such as typing in a shorter
        // line, leave the scroll ranges alone.
        if (doc_->lineCountBeforeEdit() != t.LineCount() || doc_->longestLengthBeforeEdit() != longestLength_)
            ApplyScrollSizes();
        // Only a request: UpdateCaret below carries it out, after the ranges have been adjusted.
        RequestEnsureCaretVisible();
    }
    if (hint == kHintModeChanged) UpdateScrollSizes();
    CTapeAccessible::Notify(this, hint);
    UpdateCaret();
    RepaintAll();
}

void CSumvelleView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    if (!caretExists_) {
        caretExists_ = true;
        // On the first focus the caret starts at the tape's origin until UpdateCaret finds its
        // real place.
        if (!everFocused_) {
            everFocused_ = true;
            caretPos_ = QPoint(margins_->left, margins_->top);
        }
        caretOn_ = true;
        caretTimer_.start();
    }
    UpdateCaret();
    // UpdateCaret invalidates the caret only when it moved, so one that reappears in the same
    // place needs this.
    viewport()->update(CaretRect());
    // The selection is repainted on gaining and on losing the focus, because PaintState passes the
    // focus on to the painter.
    if (doc_ && doc_->tape().HasSelection()) RepaintAll();
}

void CSumvelleView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    HideTooltip();
    if (caretExists_) {
        // Reset before the update, so that the coming paint leaves the caret out.
        caretExists_ = false;
        caretTimer_.stop();
        viewport()->update(CaretRect());
    }
    if (doc_ && doc_->tape().HasSelection()) RepaintAll();
}

bool CSumvelleView::focusNextPrevChild(bool) { return false; }  // Tab is typed

void CSumvelleView::ShowTooltip(const QString& text, QPoint pos) {
    // A text already showing is not shown again, so repeated calls with the same text neither
    // restart nor move the tooltip.
    if (text.isEmpty() || text == tooltipText_) return;
    tooltipText_ = text;
    QToolTip::showText(viewport()->mapToGlobal(pos), text, viewport());
}

void CSumvelleView::HideTooltip() {
    if (tooltipText_.isEmpty()) return;
    // Forgetting the text lets ShowTooltip accept the same one next time.
    tooltipText_.clear();
    QToolTip::hideText();
}
