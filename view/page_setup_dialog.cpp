/*
 * Edits the print margins, header and footer held in the shared configuration. Margins are stored
 * in inches and shown in centimetres or inches depending on the locale. Leaving a margin field
 * checks it through eventFilter and ValidateMargin, and accept parses every field again before
 * storing it. Cancelling writes nothing to the configuration.
 */
#include "view/page_setup_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/msgbox.h"
#include "resources/string_table.h"
#include "settings/config.h"

namespace {

QString Text(int id) {
    return QString::fromStdU16String(sv::strings::Get(id));
}

constexpr double kCmPerInch = 2.54;
// The four margin labels must stay consecutive and in this order, because the constructor reaches
// them as IDS_LEFT + i.
enum : int {
    IDS_CAPTION = 62501,
    IDS_LEFT = 62502,
    IDS_RIGHT,
    IDS_TOP,
    IDS_BOTTOM,
    IDS_HEADER,
    IDS_FOOTER,
    IDS_GROUP
};

}  // namespace

CPrintDialogPageSetup::CPrintDialogPageSetup(QWidget* parent, const QLocale& locale)
    : QDialog(parent), locale_(locale) {
    setWindowTitle(Text(IDS_CAPTION));
    setObjectName(QStringLiteral("pageSetupDialog"));
    // Only the US system gets inches; the British imperial one counts as metric here.
    metric_ = locale_.measurementSystem() != QLocale::ImperialUSSystem;
    const sv::CConfig& c = sv::Config();

    marginsBox_ = new QGroupBox(Text(metric_ ? IDS_CENTIMETER : IDS_INCH), this);
    auto* grid = new QGridLayout(marginsBox_);
    // Left, right, top, bottom: the same order as the labels, margins_ and the targets in accept.
    const double values[4] = {c.PrintMarginLeft, c.PrintMarginRight, c.PrintMarginTop,
                              c.PrintMarginBottom};
    for (int i = 0; i < 4; ++i) {
        auto* label = new QLabel(Text(IDS_LEFT + i), marginsBox_);
        // A stored margin of 0.5 inches shows as 1.27 in centimetres.
        margins_[i] =
            new QLineEdit(Format(metric_ ? values[i] * kCmPerInch : values[i]), marginsBox_);
        margins_[i]->setAccessibleName(label->text());
        margins_[i]->installEventFilter(this);
        label->setBuddy(margins_[i]);
        // Two label and field pairs per row: for i = 3, the label goes to row 1, column 2 and the
        // field to column 3.
        grid->addWidget(label, i / 2, (i % 2) * 2);
        grid->addWidget(margins_[i], i / 2, (i % 2) * 2 + 1);
    }

    auto* band = new QGroupBox(Text(IDS_GROUP), this);
    auto* form = new QGridLayout(band);
    headerCheck_ = new QCheckBox(Text(IDS_HEADER), band);
    footerCheck_ = new QCheckBox(Text(IDS_FOOTER), band);
    headerEdit_ = new QLineEdit(c.Header, band);
    footerEdit_ = new QLineEdit(c.Footer, band);
    headerEdit_->setAccessibleName(headerCheck_->text());
    footerEdit_->setAccessibleName(footerCheck_->text());
    headerEdit_->setCursorPosition(0);
    footerEdit_->setCursorPosition(0);
    headerCheck_->setChecked(c.PrintHeader);
    footerCheck_->setChecked(c.PrintFooter);
    // Set by hand because the toggled connections are made only afterwards, and toggled would not
    // fire for an unchanged state anyway.
    headerEdit_->setEnabled(c.PrintHeader);
    footerEdit_->setEnabled(c.PrintFooter);
    connect(headerCheck_, &QCheckBox::toggled, headerEdit_, &QWidget::setEnabled);
    connect(footerCheck_, &QCheckBox::toggled, footerEdit_, &QWidget::setEnabled);
    help_ = new QPlainTextEdit(band);
    help_->setPlainText(Text(IDS_HELP).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    help_->setAccessibleName(Text(IDS_GROUP));
    help_->setMinimumHeight(180);
    // Selectable and scrollable by keyboard, but Tab goes on to OK and Enter
    // confirms, as elsewhere in the dialog; any change goes back.
    help_->setReadOnly(true);
    // Must follow setReadOnly, which chooses interaction flags of its own.
    help_->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    help_->setTabChangesFocus(true);
    connect(help_, &QPlainTextEdit::textChanged, this, &CPrintDialogPageSetup::RestoreHelp);
    form->addWidget(headerCheck_, 0, 0);
    form->addWidget(headerEdit_, 0, 1);
    form->addWidget(footerCheck_, 1, 0);
    form->addWidget(footerEdit_, 1, 1);
    form->addWidget(help_, 2, 0, 1, 2);
    // Each check box is followed by the field it enables.
    setTabOrder(headerCheck_, headerEdit_);
    setTabOrder(headerEdit_, footerCheck_);
    setTabOrder(footerCheck_, footerEdit_);
    setTabOrder(footerEdit_, help_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CPrintDialogPageSetup::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, [this] {
        // Set before reject, so that focus changes while the dialog closes cannot bring up a
        // message about a margin being abandoned.
        cancelling_ = true;
        reject();
    });
    cancelButton_ = buttons->button(QDialogButtonBox::Cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(marginsBox_);
    layout->addWidget(band);
    layout->addWidget(buttons);
    resize(460, 440);
}

QString CPrintDialogPageSetup::Format(double value) const {
    return locale_.toString(value, 'f', 2);
}

// Puts the help text back after a change and keeps the user's selection. The early return leaves
// the cursor alone when the text is already right, and the signal blocker stops setPlainText from
// calling back here.
void CPrintDialogPageSetup::RestoreHelp() {
    const QString help = Text(IDS_HELP).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (help_->toPlainText() == help) return;
    const QTextCursor cursor = help_->textCursor();
    const int anchor = cursor.anchor(), position = cursor.position();
    const QSignalBlocker block(help_);
    help_->setPlainText(help);
    QTextCursor restored = help_->textCursor();
    // Setting the text resets the cursor, so the anchor is placed first and the position then
    // extends the selection from it. Both are limited to the text's length, since the changed text
    // may have been longer.
    restored.setPosition(std::min(anchor, static_cast<int>(help.size())));
    restored.setPosition(std::min(position, static_cast<int>(help.size())),
                         QTextCursor::KeepAnchor);
    help_->setTextCursor(restored);
    help_->ensureCursorVisible();
}

// Checks one field when it is left. Valid input is rewritten with two decimals, so 2.5 becomes
// 2.50; anything else brings a message and is replaced by zero.
void CPrintDialogPageSetup::ValidateMargin(int index) {
    if (cancelling_) return;
    QLineEdit* field = margins_[index];
    bool ok = false;
    const double value = locale_.toDouble(field->text().trimmed(), &ok);
    // The limits apply to inches, so centimetres are converted for the check, while the field
    // keeps the unit on show.
    if (ok && sv::CConfig::IsValidMargin(metric_ ? value / kCmPerInch : value)) {
        field->setText(Format(value));
        return;
    }
    sv::CMsgBox::Show(sv::MB_OK | sv::MB_ICONERROR, sv::ButtonLabelList(), IDS_INVALID_NUMBER);
    field->setText(Format(0));
    // The focus is still moving to another widget at this point, so taking it back waits for the
    // event loop. With the field as context, the call is dropped if the field is gone by then.
    QTimer::singleShot(0, field, [field] { field->setFocus(Qt::OtherFocusReason); });
}

// When FocusOut arrives, focusWidget already names the widget taking the focus, which is how a
// move to Cancel is recognised. The event is then passed on, so the field still handles it.
bool CPrintDialogPageSetup::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // The focus leaving for Cancel, another window or a popup is no leaving of the field.
        const bool leaving = reason != Qt::ActiveWindowFocusReason &&
                             reason != Qt::PopupFocusReason &&
                             QApplication::focusWidget() != cancelButton_;
        for (int i = 0; i < 4; ++i)
            if (watched == margins_[i] && leaving && isVisible()) ValidateMargin(i);
    }
    return QDialog::eventFilter(watched, event);
}

// Enter can confirm while a margin field still has the focus and has not been checked, so each
// field is parsed again here.
void CPrintDialogPageSetup::accept() {
    sv::CConfig& c = sv::Config();
    double* targets[4] = {&c.PrintMarginLeft, &c.PrintMarginRight, &c.PrintMarginTop,
                          &c.PrintMarginBottom};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const double value = locale_.toDouble(margins_[i]->text().trimmed(), &ok);
        const double inches = metric_ ? value / kCmPerInch : value;
        // A margin that does not parse or is out of range keeps its stored value; 1.27 centimetres
        // is stored as 0.5.
        if (ok && sv::CConfig::IsValidMargin(inches)) *targets[i] = inches;
    }
    // The texts are stored even when their boxes are unchecked, so they are still there when the
    // header or footer is switched on again.
    c.Header = headerEdit_->text();
    c.Footer = footerEdit_->text();
    c.PrintHeader = headerCheck_->isChecked();
    c.PrintFooter = footerCheck_->isChecked();
    QDialog::accept();
}
