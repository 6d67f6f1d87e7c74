/*
 * Fills a small form with the stored values of one custom button and writes them back when the
 * user presses OK. The constructor builds the fields and reads them from the settings, showEvent
 * places the window at the pointer, and accept stores the result. Cancel skips that last step. The
 * settings object is held by reference, so it must outlive the dialog.
 */
#include "app/custom_button_dialog.h"

#include <QCheckBox>
#include <QCursor>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QVBoxLayout>

#include "app/commands.h"
#include "settings/config.h"

namespace {
constexpr int kTextTitle = 62633;
constexpr int kTextCaption = 62634;
constexpr int kTextHint = 62635;
constexpr int kTextText = 62636;
constexpr int kTextEnter = 62637;
}  // namespace

CCustomButtonDialog::CCustomButtonDialog(int index, sv::CConfig& config, QWidget* parent)
    : QDialog(parent), index_(index), config_(config) {
    setObjectName(QStringLiteral("customButtonDialog"));
    setWindowTitle(cmd::Text(kTextTitle));
    caption_ = new QLineEdit(this);
    hint_ = new QLineEdit(this);
    text_ = new QLineEdit(this);
    enter_ = new QCheckBox(cmd::Text(kTextEnter), this);
    caption_->setObjectName(QStringLiteral("caption"));
    hint_->setObjectName(QStringLiteral("hint"));
    text_->setObjectName(QStringLiteral("text"));
    enter_->setObjectName(QStringLiteral("enter"));
    caption_->setMinimumWidth(220);
    // What the settings give back is all that may be typed in.
    for (QLineEdit* field : {caption_, hint_, text_}) field->setMaxLength(sv::CConfig::kMaxStringLength);

    auto* form = new QFormLayout;
    form->addRow(cmd::Text(kTextCaption), caption_);
    form->addRow(cmd::Text(kTextHint), hint_);
    form->addRow(cmd::Text(kTextText), text_);
    form->addRow(QString(), enter_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // accept is virtual, so OK reaches the override here, which stores the fields before it
    // closes.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* column = new QVBoxLayout(this);
    column->addLayout(form);
    column->addWidget(buttons);

    // A new button opens with the defaults of a missing value.
    caption_->setText(config_.ReadButtonCaption(index_));
    hint_->setText(config_.ReadButtonHint(index_));
    text_->setText(config_.ReadButtonText(index_));
    enter_->setChecked(config_.ReadButtonEnter(index_));
    caption_->setFocus(Qt::OtherFocusReason);
}

void CCustomButtonDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Centred on the pointer, inside the screen it is on.
    const QPoint at = QCursor::pos();
    QRect r(QPoint(), size());
    r.moveCenter(at);
    if (const QScreen* screen = QGuiApplication::screenAt(at)) {
        const QRect avail = screen->availableGeometry();
        // The upper bound is never let below the lower one, which std::clamp requires; a dialog
        // wider than the screen therefore starts at its left edge. With a screen from 0 to 1919
        // and a width of 300, left stays within 0 to 1619.
        r.moveLeft(
            std::clamp(r.left(), avail.left(), std::max(avail.left(), avail.right() - r.width())));
        r.moveTop(
            std::clamp(r.top(), avail.top(), std::max(avail.top(), avail.bottom() - r.height())));
    }
    move(r.topLeft());
    caption_->setFocus(Qt::OtherFocusReason);
}

void CCustomButtonDialog::accept() {
    const int count = config_.ReadButtonCount(true);
    // Only an index equal to the count adds a button: with 4 stored, index 4 raises the count to 5
    // and then fills slot 4, while index 2 just overwrites.
    if (index_ == count) config_.WriteButtonCount(count + 1);
    config_.WriteButtonCaption(index_, caption_->text());
    config_.WriteButtonHint(index_, hint_->text());
    config_.WriteButtonText(index_, text_->text());
    config_.WriteButtonEnter(index_, enter_->isChecked());
    QDialog::accept();
}
