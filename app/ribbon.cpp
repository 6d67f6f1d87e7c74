/*
 * Builds the ribbon from a quick access row, a row with the application button and category tabs,
 * and a stack of pages whose panels hold the buttons. Tabs and pages run in parallel by index:
 * AddCategory appends one of each, and a tab change switches the page. Buttons carry their command
 * id and key tip themselves, in the action's data or in dynamic properties, and the lookup and key
 * tip methods read them back from the widgets. An event filter on the application watches Alt and
 * the letters after it to show, hide and press the key tips.
 */
#include "app/ribbon.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QGridLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/commands.h"

namespace {

constexpr int kLargeIcon = 32;
constexpr int kSmallIcon = 16;
constexpr int kPageHeight = 92;

// Command buttons keep the id in their action's data, menu buttons in the property AddMenuButton
// sets. A button with neither yields 0.
int CommandId(const QToolButton* b) {
    if (b->defaultAction()) return b->defaultAction()->data().toInt();
    return b->property("commandId").toInt();
}

// The menu took the mouse, so the button never saw it leave: without this it
// stays framed as if hovered until the mouse passes over it again.
void UnframeAfterMenu(QToolButton* b) {
    // The button's menu is read here, so setMenu must come before this call. aboutToHide fires
    // while the menu is still up; the zero timer puts the check off until the event loop runs
    // again. Passing b as context drops the check if the button is destroyed first.
    QObject::connect(b->menu(), &QMenu::aboutToHide, b, [b] {
        QTimer::singleShot(0, b, [b] {
            const bool over = b->rect().contains(b->mapFromGlobal(QCursor::pos()));
            if (b->testAttribute(Qt::WA_UnderMouse) == over) return;
            b->setAttribute(Qt::WA_UnderMouse, over);
            // Style sheets read hover from the attribute only when re-polished.
            b->style()->unpolish(b);
            b->style()->polish(b);
            b->update();
        });
    });
}

}  // namespace

// --- panel ---

CRibbonPanel::CRibbonPanel(const QString& title, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("ribbonPanel"));
    setAccessibleName(title);
    setFrameShape(QFrame::NoFrame);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 2, 4, 0);
    outer->setSpacing(0);
    grid_ = new QGridLayout;
    grid_->setSpacing(1);
    grid_->setContentsMargins(0, 0, 0, 0);
    // The stretch factor gives spare height to the grid, which keeps the title at the panel's
    // lower edge.
    outer->addLayout(grid_, 1);
    title_ = new QLabel(title, this);
    title_->setObjectName(QStringLiteral("ribbonPanelTitle"));
    title_->setAlignment(Qt::AlignCenter);
    outer->addWidget(title_);
}

QString CRibbonPanel::title() const {
    return title_->text();
}

void CRibbonPanel::Place(QWidget* widget, bool large) {
    // Large items take a whole column; small ones stack three to a column.
    if (large) {
        // A partly filled column is closed first. After two small items in column 0, row_ is 2; a
        // large one then goes to column 1 across all three rows, and the next item starts at row 0
        // of column 2. Between calls row_ stays within 0 to 2.
        if (row_ > 0) ++column_;
        grid_->addWidget(widget, 0, column_, 3, 1, Qt::AlignTop);
        ++column_;
        row_ = 0;
    } else {
        grid_->addWidget(widget, row_, column_, Qt::AlignLeft);
        if (++row_ == 3) {
            row_ = 0;
            ++column_;
        }
    }
}

QToolButton* CRibbonPanel::MakeButton(QAction* action, const QString& keyTip, bool large) {
    auto* b = new QToolButton(this);
    // The default action supplies text, icon and enabled state, and a click triggers it, so the
    // button needs no updating of its own.
    b->setDefaultAction(action);
    b->setAutoRaise(true);
    b->setToolButtonStyle(large ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonTextBesideIcon);
    b->setIconSize(QSize(large ? kLargeIcon : kSmallIcon, large ? kLargeIcon : kSmallIcon));
    if (large) b->setMinimumWidth(48);
    b->setProperty("keyTip", keyTip);
    return b;
}

QToolButton* CRibbonPanel::AddLargeButton(QAction* action, const QString& keyTip) {
    QToolButton* b = MakeButton(action, keyTip, true);
    Place(b, true);
    return b;
}

QToolButton* CRibbonPanel::AddSmallButton(QAction* action, const QString& keyTip) {
    QToolButton* b = MakeButton(action, keyTip, false);
    Place(b, false);
    return b;
}

QToolButton* CRibbonPanel::AddMenuButton(int id, const QString& text, QMenu* menu, bool large) {
    auto* b = new QToolButton(this);
    b->setText(text);
    b->setMenu(menu);
    b->setPopupMode(QToolButton::InstantPopup);
    b->setAutoRaise(true);
    b->setToolButtonStyle(large ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonTextBesideIcon);
    b->setIconSize(QSize(large ? kLargeIcon : kSmallIcon, large ? kLargeIcon : kSmallIcon));
    // The style sheet puts the arrow under a large button's label, beside a small one's.
    b->setProperty("menuButton", large ? "large" : "small");
    b->setProperty("commandId", id);
    UnframeAfterMenu(b);
    Place(b, large);
    return b;
}

void CRibbonPanel::AddWidget(QWidget* widget) {
    // The widget becomes the panel's child and takes one small slot, a third of a column.
    widget->setParent(this);
    Place(widget, false);
}

// --- bar ---

CRibbonBar::CRibbonBar(QWidget* parent) : QFrame(parent) {
    InstallRibbonAccessibility();
    setObjectName(QStringLiteral("ribbon"));
    setAccessibleName(cmd::Text(cmd::IDS_RIBBON_NAME));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(2, 0, 2, 2);
    outer->setSpacing(0);

    quickAccess_ = new QHBoxLayout;
    quickAccess_->setContentsMargins(2, 1, 2, 1);
    quickAccess_->setSpacing(1);
    // This stretch stays the last item: AddQuickAccess inserts at count() - 1, just before it, so
    // the buttons gather at the left in the order added.
    quickAccess_->addStretch(1);
    outer->addLayout(quickAccess_);

    auto* tabRow = new QHBoxLayout;
    tabRow->setSpacing(2);
    appButton_ = new QToolButton(this);
    appButton_->setObjectName(QStringLiteral("ribbonApplicationButton"));
    appMenu_ = new QMenu(appButton_);
    appButton_->setMenu(appMenu_);
    UnframeAfterMenu(appButton_);
    appButton_->setPopupMode(QToolButton::InstantPopup);
    appButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    appButton_->setProperty("keyTip", QStringLiteral("F"));
    tabRow->addWidget(appButton_);
    categories_ = new QTabBar(this);
    categories_->setObjectName(QStringLiteral("ribbonCategories"));
    categories_->setDrawBase(false);
    categories_->setExpanding(false);
    categories_->installEventFilter(this);
    tabRow->addWidget(categories_);
    tabRow->addStretch(1);
    rightEnd_ = new QHBoxLayout;
    rightEnd_->setSpacing(1);
    tabRow->addLayout(rightEnd_);
    outer->addLayout(tabRow);

    pages_ = new QStackedWidget(this);
    pages_->setObjectName(QStringLiteral("ribbonPages"));
    pages_->setFixedHeight(kPageHeight);
    outer->addWidget(pages_);
    // The tab index is used directly as the page index, so a tab must not be added, moved or
    // removed without its page.
    connect(categories_, &QTabBar::currentChanged, pages_, &QStackedWidget::setCurrentIndex);
    qApp->installEventFilter(this);
}

void CRibbonBar::SetApplicationButton(const QString& text, const QIcon& icon, bool labelled) {
    labelled = labelled && !text.isEmpty();
    appButton_->setText(labelled ? text : QString());
    appButton_->setAccessibleName(QString(text).remove(QLatin1Char('&')));
    // Has to follow setText, which resets the shortcut to the mnemonic of the text it is given,
    // and that text is empty for an icon-only button. With "&File" the button answers to Alt+F and
    // is named File in either style.
    appButton_->setShortcut(QKeySequence::mnemonic(text));
    appButton_->setIcon(icon);
    appButton_->setToolButtonStyle(labelled ? Qt::ToolButtonTextBesideIcon
                                            : Qt::ToolButtonIconOnly);
}

int CRibbonBar::AddCategory(const QString& title) {
    auto* page = new QWidget(pages_);
    page->setObjectName(QStringLiteral("ribbonPage"));
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(2);
    row->addStretch(1);
    pages_->addWidget(page);
    // The tab index returned is also the page's index, which AddPanel expects as its category.
    return categories_->addTab(title);
}

CRibbonPanel* CRibbonBar::AddPanel(int category, const QString& title) {
    QWidget* page = pages_->widget(category);
    if (!page) return nullptr;
    // The cast relies on AddCategory having given each page a QHBoxLayout. An index without a page
    // has already returned nullptr.
    auto* row = static_cast<QHBoxLayout*>(page->layout());
    auto* panel = new CRibbonPanel(title, page);
    // Panels go before the closing stretch, each followed by a thin rule.
    row->insertWidget(row->count() - 1, panel);
    auto* rule = new QFrame(page);
    rule->setObjectName(QStringLiteral("ribbonPanelRule"));
    rule->setFrameShape(QFrame::VLine);
    rule->setFrameShadow(QFrame::Sunken);
    // The count has grown by the panel, so the rule lands right after it. Two panels give panel,
    // rule, panel, rule, stretch.
    row->insertWidget(row->count() - 1, rule);
    return panel;
}

void CRibbonBar::AddQuickAccess(QAction* action) {
    auto* b = new QToolButton(this);
    b->setDefaultAction(action);
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    b->setIconSize(QSize(kSmallIcon, kSmallIcon));
    b->setProperty("quickAccess", true);
    quickAccess_->insertWidget(quickAccess_->count() - 1, b);
}

void CRibbonBar::AddRightButton(QAction* action) {
    auto* b = new QToolButton(this);
    b->setDefaultAction(action);
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    b->setIconSize(QSize(kSmallIcon, kSmallIcon));
    b->setProperty("rightEnd", true);
    rightEnd_->addWidget(b);
}

int CRibbonBar::categoryCount() const {
    return categories_->count();
}
int CRibbonBar::currentCategory() const {
    return categories_->currentIndex();
}
void CRibbonBar::SetCurrentCategory(int index) {
    categories_->setCurrentIndex(index);
}
QString CRibbonBar::categoryTitle(int index) const {
    return categories_->tabText(index);
}

void CRibbonBar::SetMinimized(bool minimized) {
    // The early return keeps stateChanged for real changes. Only the pages are hidden; the tabs
    // stay in reach, and a double click on them brings the pages back.
    if (minimized_ == minimized) return;
    minimized_ = minimized;
    pages_->setVisible(!minimized);
    emit stateChanged();
}

QList<QToolButton*> CRibbonBar::buttons() const {
    // The search is recursive, so it returns the application, quick access and right-end buttons
    // as well as those on every page, hidden pages included.
    return findChildren<QToolButton*>();
}

QToolButton* CRibbonBar::FindButton(int id) const {
    // A command button wins over a menu button that shares the id's number.
    QToolButton* menuButton = nullptr;
    for (QToolButton* b : buttons()) {
        // The application button has no command id and would otherwise match a search for 0.
        if (b == appButton_ || CommandId(b) != id) continue;
        if (b->defaultAction()) return b;
        if (!menuButton) menuButton = b;
    }
    return menuButton;
}

QString CRibbonBar::KeyTip(int id) const {
    QToolButton* b = FindButton(id);
    return b ? b->property("keyTip").toString() : QString();
}

void CRibbonBar::ShowKeyTips(bool show) {
    // Old labels go first, so calling this again with true rebuilds the tips instead of doubling
    // them; resizeEvent relies on that.
    qDeleteAll(keyTipLabels_);
    keyTipLabels_.clear();
    keyTipsShown_ = show;
    if (!show) return;
    // Tips cover the application button and the current page. PressKeyTip builds the same list,
    // and the two must stay alike or a letter shown could do nothing.
    QList<QToolButton*> candidates{appButton_};
    if (!minimized_ && pages_->currentWidget())
        candidates += pages_->currentWidget()->findChildren<QToolButton*>();
    for (QToolButton* b : candidates) {
        const QString tip = b->property("keyTip").toString();
        if (tip.isEmpty() || !b->isVisible()) continue;
        auto* label = new QLabel(tip, this);
        label->setObjectName(QStringLiteral("ribbonKeyTip"));
        label->setAlignment(Qt::AlignCenter);
        label->adjustSize();
        // KeyTipPlace answers in the button's coordinates, while the label is a child of the
        // ribbon.
        label->move(b->mapTo(this, KeyTipPlace(b, label->size())));
        label->show();
        label->raise();
        keyTipLabels_.append(label);
    }
}

QPoint CRibbonBar::KeyTipPlace(const QToolButton* b, QSize tip) const {
    // On the lower part of the icon (under the button when it has none): the label
    // beside or below the icon stays readable.
    const bool under = b->toolButtonStyle() == Qt::ToolButtonTextUnderIcon;
    const bool textOnly = b->toolButtonStyle() == Qt::ToolButtonTextOnly || b->icon().isNull();
    // Half of the tip hangs below the button: with a height of 22 and a tip of 16 it starts at 14
    // and ends at 30.
    if (textOnly) return {(b->width() - tip.width()) / 2, b->height() - tip.height() / 2};
    const QSize icon = b->iconSize();
    if (under) {
        // With a 32 pixel icon on a button 70 high, the icon's bottom is taken as 34, so a tip 16
        // high starts at 18. The button's height caps the value when the button is shorter.
        const int iconBottom = std::min(b->height(), 2 + icon.height());
        return {(b->width() - tip.width()) / 2, iconBottom - tip.height()};
    }
    const int iconCentre = 3 + icon.width() / 2;
    // A 16 pixel icon has its centre at 11, so a tip 12 wide starts at 5. One 30 wide would start
    // at -4 and is held at 0.
    return {std::max(0, iconCentre - tip.width() / 2), b->height() - tip.height()};
}

bool CRibbonBar::PressKeyTip(const QString& letter) {
    QList<QToolButton*> candidates{appButton_};
    if (!minimized_ && pages_->currentWidget())
        candidates += pages_->currentWidget()->findChildren<QToolButton*>();
    for (QToolButton* b : candidates) {
        if (b->property("keyTip").toString().compare(letter, Qt::CaseInsensitive) != 0) continue;
        // The first match decides, even when disabled: later buttons with the same letter are not
        // tried. The application button heads the list, so its F wins over an F on the page.
        if (!b->isEnabled()) return false;
        // The tips go before the click, since a click can open a menu and not return until that
        // closes.
        ShowKeyTips(false);
        b->click();
        return true;
    }
    return false;
}

bool CRibbonBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == categories_ && event->type() == QEvent::MouseButtonDblClick) {
        // The filter sits on both the tab bar and the application. Returning true ends delivery,
        // so one double click toggles once and not twice.
        SetMinimized(!minimized_);
        return true;
    }
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
    // Key events are seen once: at the focus widget of this ribbon's window, or at
    // the window itself when nothing in it has the focus.
    auto* w = qobject_cast<QWidget*>(watched);
    QWidget* focus = QApplication::focusWidget();
    // The application filter sees a key event again for each parent it is passed up to; this test
    // lets a single receiver through.
    if (!w || w->window() != window() || w != (focus ? focus : window())) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (event->type() == QEvent::KeyPress) {
        if (key->key() == Qt::Key_Alt && !(key->modifiers() & ~Qt::AltModifier)) {
            // Alt pressed with no other modifier may be the start of a lone tap. Another key press
            // seen before the release clears the flag, so Alt followed by P does not bring up the
            // tips.
            altAlone_ = true;
            return false;
        }
        altAlone_ = false;
        if (!keyTipsShown_) return false;
        if (key->key() == Qt::Key_Escape) {
            ShowKeyTips(false);
            return true;
        }
        const QString text = key->text();
        ShowKeyTips(false);
        // Any key takes the tips down, but one that is not a single letter goes on to its
        // receiver. A letter is swallowed even when no button answers to it, so it does not end up
        // in the tape.
        if (text.size() != 1 || !text[0].isLetter()) return false;
        PressKeyTip(text);
        return true;
    }
    // The tips toggle on release, when it is known that Alt was tapped alone. Releases produced by
    // auto-repeat while the key is held do not count.
    if (key->key() == Qt::Key_Alt && altAlone_ && !key->isAutoRepeat()) {
        altAlone_ = false;
        ShowKeyTips(!keyTipsShown_);
        return true;
    }
    return false;
}

void CRibbonBar::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    // The labels sit at computed positions outside any layout, so they are built anew for the new
    // size.
    if (keyTipsShown_) ShowKeyTips(true);
}
