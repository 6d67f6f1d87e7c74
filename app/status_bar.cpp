#include "app/status_bar.h"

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

}  // namespace

CResultPane::CResultPane(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("resultPane"));
    setCursor(Qt::PointingHandCursor);
    QString tip = cmd::Text(cmd::IDS_RESULT_PANE_TIP);
    tip.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QStringLiteral("%s"), CtrlKeyName());
    setToolTip(tip);
    setEnabled(false);
}

void CResultPane::SetText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    setEnabled(!text.isEmpty());
    updateGeometry();
    update();
}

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
    p.setOpacity(1.0);
    p.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    p.drawText(rect().adjusted(kIcon + 6, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text_);
}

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
    slider_ = new QSlider(Qt::Horizontal, zoom);
    slider_->setObjectName(QStringLiteral("fontSizeSlider"));
    slider_->setRange(kMinFontSize, kMaxFontSize);
    slider_->setPageStep(2);
    slider_->setFixedWidth(120);
    zoomIn_ = new QToolButton(zoom);
    zoomIn_->setText(QStringLiteral("+"));
    zoomIn_->setAutoRaise(true);
    row->addWidget(zoomOut_);
    row->addWidget(slider_);
    row->addWidget(zoomIn_);
    addPermanentWidget(zoom);

    connect(slider_, &QSlider::valueChanged, this, [this](int v) { emit fontSizeChosen(v); });
    connect(zoomOut_, &QToolButton::clicked, this,
            [this] { slider_->setValue(slider_->value() - 1); });
    connect(zoomIn_, &QToolButton::clicked, this,
            [this] { slider_->setValue(slider_->value() + 1); });
}

void CSumvelleStatusBar::SetFontSize(int points) {
    points = std::clamp(points, kMinFontSize, kMaxFontSize);
    const QSignalBlocker block(slider_);
    slider_->setValue(points);
    fontSizeLabel_->setText(cmd::TextWithNumber(cmd::IDS_FONT_SIZE, points));
}
