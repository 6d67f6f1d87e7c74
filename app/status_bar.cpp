/*
 * Shows the current result and the font size and turns clicks into signals; copying and resizing
 * are left to whoever listens. SetText stores the result, and that one string then decides the
 * pane's width, its painting, whether it is enabled and what a screen reader reads. The zoom
 * buttons only move the slider, so a size chosen by the user leaves as fontSizeChosen from one
 * place. SetFontSize is the way back and must be called for the label to follow, since moving the
 * slider does not change it.
 */
#include "app/status_bar.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSlider>
#include <QToolButton>

#include "app/commands.h"
#include "view/paper_cache.h"

namespace {

constexpr int kIcon = 16;

QString CtrlKeyName() {
    return QKeySequence(Qt::Key_Control).toString(QKeySequence::NativeText);
}

// The result pane to a screen reader: a read-only text named "Result" whose value
// and text are the current result; pressing it copies, as a click does.
class ResultPaneAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit ResultPaneAccessible(CResultPane* pane) : QAccessibleWidget(pane, QAccessible::StaticText) {
        addControllingSignal(QStringLiteral("clicked()"));
    }
    CResultPane* pane() const { return static_cast<CResultPane*>(widget()); }

    // Qt reaches the text functions through this cast. The static_cast matters: the second base
    // lies at another address than the first, and a void pointer cannot be corrected later.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return cmd::Text(cmd::IDS_RESULT_PANE_NAME);
        if (t == QAccessible::Value) return pane()->text();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return {pressAction()}; }
    // The enabled check keeps an empty result from being sent, because SetText disables the pane
    // for an empty text.
    void doAction(const QString& name) override {
        if (name == pressAction() && pane()->isEnabled()) emit pane()->clicked();
    }

    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override { return pane()->text().mid(start, end - start); }
    int characterCount() const override { return static_cast<int>(pane()->text().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* start, int* end) const override {
        *start = *end = offset;
        return {};
    }
};

// Null leaves any other object to Qt's own interfaces. Qt keeps and deletes the interface made
// here.
QAccessibleInterface* ResultPaneFactory(const QString&, QObject* object) {
    if (auto* pane = qobject_cast<CResultPane*>(object)) return new ResultPaneAccessible(pane);
    return nullptr;
}

}  // namespace

CResultPane::CResultPane(QWidget* parent) : QWidget(parent) {
    // Before anything below asks for the pane's interface and caches a plain one.
    static const bool factory = (QAccessible::installFactory(ResultPaneFactory), true);
    (void)factory;
    setObjectName(QStringLiteral("resultPane"));
    setCursor(Qt::PointingHandCursor);
    QString tip = cmd::Text(cmd::IDS_RESULT_PANE_TIP);
    tip.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QStringLiteral("%s"), CtrlKeyName());
    setToolTip(tip);
    setEnabled(false);
}

// text_ changes before the events go out, because the accessible interface reads it live through
// text(). The old text is kept for the second event, which reports a replacement from position 0.
void CResultPane::SetText(const QString& text) {
    if (text == text_) return;
    const QString before = text_;
    text_ = text;
    setEnabled(!text.isEmpty());
    updateGeometry();
    update();
    QAccessibleValueChangeEvent value(this, text);
    QAccessible::updateAccessibility(&value);
    QAccessibleTextUpdateEvent changed(this, 0, before, text);
    QAccessible::updateAccessibility(&changed);
}

// The 24 pixels beside the text are 2 before the icon, 16 for it, 4 up to the text and 2 after it.
// A text 50 wide asks for 74; an empty one is measured as the digit 0 and raised to at least 60.
QSize CResultPane::sizeHint() const {
    const int w =
        kIcon + 8 + fontMetrics().horizontalAdvance(text_.isEmpty() ? QStringLiteral("0") : text_);
    return {std::max(w, 60), std::max(kIcon + 4, fontMetrics().height() + 4)};
}

void CResultPane::paintEvent(QPaintEvent*) {
    QPainter p(this);
    InitViewResources();
    const QImage& icon = CopyIconImage(1);
    // A disabled pane draws its icon half transparent.
    p.setOpacity(isEnabled() ? 1.0 : 128.0 / 255.0);
    const QRect iconRect(2, (height() - kIcon) / 2, kIcon, kIcon);
    if (!icon.isNull()) p.drawImage(iconRect, icon);
    // Back to full before the text, whose dimming comes from the palette's disabled colour;
    // otherwise it would be dimmed twice.
    p.setOpacity(1.0);
    p.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    p.drawText(rect().adjusted(kIcon + 6, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text_);
}

// Qt sends the release to the widget that was pressed, even with the pointer elsewhere, so the
// rect test lets the user drag off the pane to cancel.
void CResultPane::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && isEnabled() &&
        rect().contains(event->position().toPoint()))
        emit clicked();
}

void CResultPane::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) update();
}

CSumvelleStatusBar::CSumvelleStatusBar(QWidget* parent) : QStatusBar(parent) {
    setObjectName(QStringLiteral("statusBar"));
    result_ = new CResultPane(this);
    // Permanent, like everything here: a status tip shows in no place, so nothing moves.
    addPermanentWidget(result_, 1);

    fontSizeLabel_ = new QLabel(this);
    fontSizeLabel_->setObjectName(QStringLiteral("fontSizePane"));
    addPermanentWidget(fontSizeLabel_);

    auto* zoom = new QWidget(this);
    auto* row = new QHBoxLayout(zoom);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1);
    zoomOut_ = new QToolButton(zoom);
    zoomOut_->setText(QStringLiteral("\u2212"));
    zoomOut_->setAutoRaise(true);
    zoomOut_->setAccessibleName(cmd::Text(cmd::IDS_FONT_SMALLER));
    slider_ = new QSlider(Qt::Horizontal, zoom);
    slider_->setObjectName(QStringLiteral("fontSizeSlider"));
    // Set before the connections below: the new minimum moves the slider from 0 to 8, which would
    // otherwise go out as a chosen size.
    slider_->setRange(kMinFontSize, kMaxFontSize);
    slider_->setPageStep(2);
    slider_->setFixedWidth(120);
    slider_->setAccessibleName(cmd::Text(cmd::IDS_FONT_SIZE_SLIDER));
    zoomIn_ = new QToolButton(zoom);
    zoomIn_->setText(QStringLiteral("+"));
    zoomIn_->setAutoRaise(true);
    zoomIn_->setAccessibleName(cmd::Text(cmd::IDS_FONT_LARGER));
    row->addWidget(zoomOut_);
    row->addWidget(slider_);
    row->addWidget(zoomIn_);
    addPermanentWidget(zoom);

    connect(slider_, &QSlider::valueChanged, this, [this](int v) { emit fontSizeChosen(v); });
    // The slider bounds the value itself: at 8 the button asks for 7, the value stays 8 and no
    // signal is sent.
    connect(zoomOut_, &QToolButton::clicked, this,
            [this] { slider_->setValue(slider_->value() - 1); });
    connect(zoomIn_, &QToolButton::clicked, this,
            [this] { slider_->setValue(slider_->value() + 1); });
}

// Clamped first so that label and slider agree: 30 shows as 24 on both.
void CSumvelleStatusBar::SetFontSize(int points) {
    points = std::clamp(points, kMinFontSize, kMaxFontSize);
    // Without the blocker setValue would emit fontSizeChosen and hand the caller its own size back
    // as a user's choice.
    const QSignalBlocker block(slider_);
    slider_->setValue(points);
    fontSizeLabel_->setText(cmd::TextWithNumber(cmd::IDS_FONT_SIZE, points));
}
