/*
 * Shows the user's stored buttons in two columns and runs, edits, adds or deletes them. A click or
 * a menu command comes back to the pane, which looks up the button's present position in its list
 * and uses that as the index into the settings. List and settings must therefore stay in the same
 * order: deleting removes the same index from both and renumbers the buttons behind it. A run
 * turns the stored text into key input for the active document. Layout must follow a change in the
 * number of buttons, since positions and minimum height depend on it.
 */
#include "app/custom_buttons.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDockWidget>
#include <QFocusEvent>
#include <QMenu>
#include <QResizeEvent>
#include <QStatusBar>

#include "app/commands.h"
#include "app/custom_button_dialog.h"
#include "app/main_frame.h"
#include "document/qt/sumvelle_doc.h"
#include "engine/tape.h"
#include "platform/msgbox.h"
#include "settings/config.h"
#include "view/sumvelle_view.h"

namespace {

constexpr int kMargin = 3;
constexpr int kGap = 6;
constexpr int kButtonHeight = 36;
constexpr int kRowStep = kButtonHeight + kGap;
constexpr int kMinimumWidth = 160;
constexpr int kMinimumHeight = 100;
constexpr int kStatusBarClearance = 8;

constexpr int kTextLastButton = 1020;
constexpr int kTextDeleteQuestion = 1021;
constexpr int kTextEdit = 62630;
constexpr int kTextDelete = 62631;
constexpr int kTextAdd = 62632;

// The toolkit names both parts of a split button ShowMenu; a screen reader must
// also be able to run the button. Queued, so the menu's event loop never blocks the
// reader's call.
class CustomButtonAccessible : public QAccessibleWidget {
public:
    explicit CustomButtonAccessible(CCustomButton* b) : QAccessibleWidget(b, QAccessible::ButtonMenu) {
        addControllingSignal(QStringLiteral("clicked(bool)"));
    }
    CCustomButton* button() const { return static_cast<CCustomButton*>(widget()); }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.pressed = button()->isDown();
        s.hasPopup = true;
        return s;
    }
    QStringList actionNames() const override {
        QStringList names;
        if (button()->isEnabled()) names << pressAction() << showMenuAction();
        return names + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override {
        if (!button()->isEnabled()) return;
        if (name == pressAction())
            QMetaObject::invokeMethod(button(), &QAbstractButton::click, Qt::QueuedConnection);
        else if (name == showMenuAction())
            QMetaObject::invokeMethod(button(), &QToolButton::showMenu, Qt::QueuedConnection);
        else
            QAccessibleWidget::doAction(name);
    }
};

// Returning null for other objects lets Qt go on to its other factories.
QAccessibleInterface* CustomButtonFactory(const QString&, QObject* object) {
    if (auto* b = qobject_cast<CCustomButton*>(object)) return new CustomButtonAccessible(b);
    return nullptr;
}

}  // namespace

CCustomButton::CCustomButton(int id, QWidget* parent) : QToolButton(parent), id_(id) {
    // Before anything asks for the button's interface and caches the toolkit's.
    static const bool factory = (QAccessible::installFactory(CustomButtonFactory), true);
    (void)factory;
    setFocusPolicy(Qt::TabFocus);
    setPopupMode(QToolButton::MenuButtonPopup);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    menu_ = new QMenu(this);
    auto add = [this](int commandId, int textId) {
        QAction* a = menu_->addAction(cmd::Text(textId));
        a->setData(commandId);
        connect(a, &QAction::triggered, this,
                [this, commandId] { emit menuCommand(this, commandId); });
    };
    add(ID_EDIT, kTextEdit);
    add(ID_DELETE, kTextDelete);
    menu_->addSeparator();
    add(ID_ADD, kTextAdd);
    setMenu(menu_);
    SetId(id);
}

void CCustomButton::SetId(int id) {
    id_ = id;
    setObjectName(QStringLiteral("customButton%1").arg(id));
}

void CCustomButton::SetCaption(const QString& caption, const QString& hint, const QString& typed) {
    setText(caption);
    setToolTip(hint);
    // A button without a caption is still named: by its hint, else by what it types.
    setAccessibleName(!caption.trimmed().isEmpty() ? caption : !hint.trimmed().isEmpty() ? hint : typed);
    setAccessibleDescription(hint);
}

QAction* CCustomButton::menuAction(int commandId) const {
    for (QAction* a : menu_->actions())
        if (a->data().toInt() == commandId) return a;
    return nullptr;
}

CCustomButtonsDockWindow::CCustomButtonsDockWindow(CMainFrame* frame, QWidget* parent)
    : QWidget(parent), frame_(frame), config_(sv::Config()) {
    setObjectName(QStringLiteral("customButtons"));
    setFocusPolicy(Qt::TabFocus);
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    const int count = config_.ReadButtonCount(true);
    for (int i = 0; i < count; ++i) AddButton(i);
    Layout();
}

CCustomButton* CCustomButtonsDockWindow::AddButton(int index) {
    auto* b = new CCustomButton(kFirstId + index, this);
    b->SetCaption(config_.ReadButtonCaption(index), config_.ReadButtonHint(index), config_.ReadButtonText(index));
    // The position is looked up at each click, not captured: after button 1 of 0, 1, 2 is deleted,
    // the last one sits at 1. A button already taken out of the list gives -1 and does nothing.
    connect(b, &QToolButton::clicked, this, [this, b] {
        const int i = static_cast<int>(buttons_.indexOf(b));
        if (i >= 0) RunButton(i);
    });
    connect(b, &CCustomButton::menuCommand, this, [this](CCustomButton* button, int commandId) {
        const int i = static_cast<int>(buttons_.indexOf(button));
        if (i >= 0) OnMenuCommand(i, commandId);
    });
    // After the menu closes the tape has the focus again.
    connect(b->menu(), &QMenu::aboutToHide, this, &CCustomButtonsDockWindow::FocusView,
            Qt::QueuedConnection);
    buttons_.append(b);
    // A child made after its parent was shown stays hidden until it is shown itself.
    b->show();
    return b;
}

void CCustomButtonsDockWindow::FocusView() {
    if (CSumvelleView* view = frame_ ? frame_->activeView() : nullptr)
        view->setFocus(Qt::OtherFocusReason);
}

// Does nothing while a modal dialog is open or when there is no active document. The text is read
// from the settings on each run, so an edit takes effect without touching the button.
void CCustomButtonsDockWindow::RunButton(int index) {
    if (cmd::ModalDialogOpen()) return;
    CSumvelleView* view = frame_ ? frame_->activeView() : nullptr;
    CSumvelleDoc* doc = view ? view->document() : nullptr;
    if (!doc) return;
    // Stored with "." and ","; typed with the separators of this document.
    const sv::Tape& tape = doc->tape();
    QString keys = config_.ReadButtonStoredText(index);
    // One pass, so no character is converted twice. With "." for thousands and "," for decimals,
    // "1,234.5" becomes "1.234,5"; replacing all commas and then all points would give "1,234,5".
    for (QChar& c : keys) {
        if (c == u',')
            c = QChar(tape.thousandsSeparator);
        else if (c == u'.')
            c = QChar(tape.decimalSeparator);
    }
    // A line break is one Enter, however the text came to be stored.
    keys.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Must follow the replacement of the pair, or "\r\n" would turn into two Enters.
    keys.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (config_.ReadButtonEnter(index)) keys += QLatin1Char('\n');
    // Focus first: typing on a variable's name opens the rename box, which keeps it.
    view->setFocus(Qt::OtherFocusReason);
    doc->TypeKeys(keys);
}

// The dialog lives on the stack, so a replacement in execDialog must not keep the reference after
// it returns.
int CCustomButtonsDockWindow::ExecDialog(int index) {
    CCustomButtonDialog dialog(index, config_, frame_ ? static_cast<QWidget*>(frame_) : this);
    return execDialog ? execDialog(dialog) : dialog.exec();
}

void CCustomButtonsDockWindow::OnMenuCommand(int index, int commandId) {
    if (index < 0 || index >= buttons_.size()) return;
    switch (commandId) {
        case CCustomButton::ID_EDIT:
            if (ExecDialog(index) == QDialog::Accepted)
                buttons_[index]->SetCaption(config_.ReadButtonCaption(index), config_.ReadButtonHint(index),
                                            config_.ReadButtonText(index));
            break;
        case CCustomButton::ID_ADD: {
            if (ExecDialog(static_cast<int>(buttons_.size())) != QDialog::Accepted) break;
            // The dialog raised the stored count; the new button is its last index.
            const int count = config_.ReadButtonCount(true);
            while (buttons_.size() < count) AddButton(static_cast<int>(buttons_.size()));
            Layout();
            break;
        }
        case CCustomButton::ID_DELETE: {
            // Add is reached through a button's own menu, so an empty pane would offer no way to
            // get a button back.
            if (buttons_.size() <= 1) {
                sv::CMsgBox::Show(sv::MB_OK | sv::MB_ICONINFORMATION, sv::ButtonLabelList(),
                                  kTextLastButton);
                break;
            }
            CCustomButton* b = buttons_[index];
            if (sv::CMsgBox::Show(sv::MB_YESNO | sv::MB_ICONQUESTION,
                                  sv::ButtonLabelList(sv::IDS_DELETE, sv::IDS_DONT_DELETE),
                                  kTextDeleteQuestion, b->text()) != sv::IDYES)
                break;
            buttons_.removeAt(index);
            // Ids follow positions: deleting index 1 of 200 to 203 turns 202 and 203 into 201 and
            // 202.
            for (int j = index; j < buttons_.size(); ++j) buttons_[j]->SetId(kFirstId + j);
            config_.RemoveButton(index);
            // The click that asked for this is still running inside the button.
            b->hide();
            b->deleteLater();
            Layout();
            break;
        }
        default:
            break;
    }
    FocusView();
}

// Two buttons share a row, and an odd last one takes a row alone. Five buttons need 3 rows: 3 + 3
// * 42 - 6 + 3 = 126, the gap after the last row being taken off. Four need 84 and get the minimum
// of 100.
int CCustomButtonsDockWindow::NeededHeight() const {
    const int rows = (static_cast<int>(buttons_.size()) + 1) / 2;
    return std::max(kMinimumHeight, kMargin + rows * kRowStep - kGap + kMargin);
}

QSize CCustomButtonsDockWindow::sizeHint() const {
    return {200, NeededHeight()};
}

QSize CCustomButtonsDockWindow::minimumSizeHint() const {
    return {kMinimumWidth, NeededHeight()};
}

// Passes the focus on, so tabbing or cycling into the pane lands on the first button; an empty
// pane keeps it.
void CCustomButtonsDockWindow::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    if (!buttons_.isEmpty()) buttons_.first()->setFocus(event->reason());
}

void CCustomButtonsDockWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Layout();
}

void CCustomButtonsDockWindow::Layout() {
    // At a width of 200 each button is 91 wide and the second column starts at 3 + 91 + 6 = 100.
    // The lower bound keeps the width positive in a very narrow pane.
    const int a = std::max(1, (width() - 18) / 2);
    for (int i = 0; i < buttons_.size(); ++i) {
        const int x = i % 2 == 0 ? kMargin : kMargin + a + kGap;
        const int y = kMargin + (i / 2) * kRowStep;
        buttons_[i]->setGeometry(x, y, a, kButtonHeight);
    }
    // This may resize the pane and so come back here through resizeEvent; it settles because the
    // needed height depends on the number of buttons, not on the size.
    setMinimumHeight(NeededHeight());
    updateGeometry();
}

void CCustomButtonsDockWindow::FitPane() {
    auto* dock = qobject_cast<QDockWidget*>(parentWidget());
    if (!dock || !dock->isVisible() || !dock->isFloating() || !frame_) return;
    QStatusBar* status = frame_->statusBar();
    if (!status) return;
    // What the dock adds around the pane: a dock 330 high with a pane 300 high gives 30, so five
    // buttons ask for 156.
    const int chrome = dock->height() - height();
    const int wanted = NeededHeight() + chrome;
    const int top = dock->frameGeometry().top();
    const int limit = status->mapToGlobal(QPoint(0, 0)).y() - kStatusBarClearance;
    if (top + wanted < limit) dock->resize(dock->width(), wanted);
}
