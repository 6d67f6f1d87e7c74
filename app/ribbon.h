#pragma once
// Our own ribbon: the quick access toolbar, the application button with its menu,
// a category tab bar with buttons at its right end, and one page of panels per
// category. Buttons are QToolButtons on the frame's command actions, so their
// enabled and checked state follows the action. Key tips: pressing and releasing
// Alt alone shows them, a letter then presses that button of the shown page.

#include <QFrame>
#include <QHash>
#include <QList>
#include <QString>

class QAction;
class QBoxLayout;
class QGridLayout;
class QLabel;
class QMenu;
class QStackedWidget;
class QTabBar;
class QToolButton;
class QHBoxLayout;

// Gives every button of a ribbon an accessible interface whose actions act like a click.
void InstallRibbonAccessibility();

class CRibbonPanel : public QFrame {
    Q_OBJECT
public:
    CRibbonPanel(const QString& title, QWidget* parent);

    QToolButton* AddLargeButton(QAction* action, const QString& keyTip = {});
    QToolButton* AddSmallButton(QAction* action, const QString& keyTip = {});
    // A button that only opens its menu; its text is set by the owner.
    QToolButton* AddMenuButton(int id, const QString& text, QMenu* menu, bool large = false);
    void AddWidget(QWidget* widget);
    QString title() const;

private:
    QToolButton* MakeButton(QAction* action, const QString& keyTip, bool large);
    void Place(QWidget* widget, bool large);

    QGridLayout* grid_ = nullptr;
    QLabel* title_ = nullptr;
    int column_ = 0;
    int row_ = 0;
};

class CRibbonBar : public QFrame {
    Q_OBJECT
public:
    explicit CRibbonBar(QWidget* parent = nullptr);

    QToolButton* applicationButton() const { return appButton_; }
    QMenu* applicationMenu() const { return appMenu_; }
    // Without its label (labelled false) the button keeps text as its accessible
    // name and its Alt key.
    void SetApplicationButton(const QString& text, const QIcon& icon, bool labelled = true);

    int AddCategory(const QString& title);
    CRibbonPanel* AddPanel(int category, const QString& title);
    void AddQuickAccess(QAction* action);
    void AddRightButton(QAction* action);

    int categoryCount() const;
    int currentCategory() const;
    void SetCurrentCategory(int index);
    QString categoryTitle(int index) const;

    bool IsMinimized() const { return minimized_; }
    void SetMinimized(bool minimized);

    // The button of a command anywhere on the ribbon (pages, quick access, right
    // end), or the menu button that carries that id; nullptr when there is none.
    QToolButton* FindButton(int id) const;
    QList<QToolButton*> buttons() const;
    QString KeyTip(int id) const;

    // Key tip mode: shown after Alt alone; a letter presses the matching button of
    // the current page (true when one was pressed).
    bool keyTipsShown() const { return keyTipsShown_; }
    void ShowKeyTips(bool show);
    bool PressKeyTip(const QString& letter);
    // The key tip labels on show.
    QList<QLabel*> keyTipLabels() const { return keyTipLabels_; }

signals:
    // After every change of the minimised state (the frame relayouts).
    void stateChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPoint KeyTipPlace(const QToolButton* b, QSize tip) const;

    QToolButton* appButton_ = nullptr;
    QMenu* appMenu_ = nullptr;
    QHBoxLayout* quickAccess_ = nullptr;
    QHBoxLayout* rightEnd_ = nullptr;
    QTabBar* categories_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QList<QLabel*> keyTipLabels_;
    bool minimized_ = false;
    bool keyTipsShown_ = false;
    bool altAlone_ = false;
};
