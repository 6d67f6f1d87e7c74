#pragma once
// The program's top-level window: ribbon, tab groups of documents, three docking
// panes, the message bar and the status bar. It owns one QAction per command id
// (commands.h) and keeps their enabled and checked state; commands that act on
// text go to the active tape view. Split over several files:
//   main_frame.cpp     creation, panes, tabs, window events, layout save/restore
//   ribbon_content.cpp the actions and the ribbon's categories, panels and menus
//   commands.cpp       command dispatch, enable/check rules, the settings commands
//   file_commands.cpp  the application menu's file commands, close, the tutorial

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <functional>

class CChildFrame;
class CDocManager;
class CRibbonBar;
class CSumvelleDoc;
class CSumvelleStatusBar;
class CSumvelleView;
class CTabGroups;
class CTrayIcon;
class QAction;
class QDockWidget;
class QFrame;
class QLineEdit;
class QMenu;
class QTimer;
class QToolButton;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    // Control ids of the panes.
    enum : int { IDC_NUMPAD = 155, IDC_VARIABLES = 156, IDC_CUSTOM_BUTTONS = 157 };

    // trayArgument: the command line asked for the notification-area icon.
    explicit CMainFrame(CDocManager& docs, bool trayArgument = false, QWidget* parent = nullptr);
    ~CMainFrame() override;

    CDocManager& docManager() const { return docs_; }
    CRibbonBar* ribbon() const { return ribbon_; }
    CSumvelleStatusBar* sumvelleStatusBar() const { return status_; }
    CTabGroups* tabGroups() const { return groups_; }
    QLineEdit* findBox() const { return findBox_; }
    QFrame* messageBar() const { return messageBar_; }
    QDockWidget* pane(int controlId) const;
    QAction* action(int id) const { return actions_.value(id); }
    bool trayArgument() const { return trayArgument_; }
    CTrayIcon* trayIcon() const { return tray_; }

    CChildFrame* activeChildFrame() const;
    CSumvelleDoc* activeDocument() const;
    CSumvelleView* activeView() const;
    // Makes the document's tab the active one and gives its view the focus.
    void Activate(CSumvelleDoc* doc);
    void BringToFront();

    // --- commands (commands.cpp) ---
    // Carries out a command if it is enabled; false when it is not or did nothing.
    bool OnCommand(int id);
    bool IsCommandEnabled(int id, bool* checked = nullptr) const;
    // Sets every action's enabled and checked state from the rules.
    void UpdateCommandUI();

    // --- tabs ---
    void ActivateDocumentTab(CSumvelleDoc* doc);
    void ActivateDocumentWindow(CSumvelleDoc* doc);
    void ActivateScratchpad();
    void SetTabGroupCount(int n);
    int tabGroupCount() const;

    // --- settings (commands.cpp) ---
    // Decimals, Feed and rounding from the settings to every open document, then
    // the Format panel's labels.
    void ApplyFormat();
    void ApplyStyle(int look);
    void SetPaper(int paperResId);
    void SetTextColor(int colorCommand, const QColor& color);
    void ResetTextColors();
    void SetFontSize(int points);
    void SetAlwaysOnTop(bool on);
    // Searches the Find box's text in the active view; message 1010 when not found.
    bool Find(bool next, bool fromFindBox);
    void ResetWindowLayout();
    void FitPanes();
    // A new document with the variables tutorial (text 344); nullptr when none.
    CSumvelleDoc* OpenVariablesTutorial();
    // The tutorial text with the locale's decimal separator.
    static QString VariablesTutorialText(QChar decimalSeparator);

    // Window and pane layout in the settings store (group "Workspace").
    void SaveLayout();
    void RestoreLayout();

    // Services of later parts; without them the frame shows a clear message or
    // only flips the setting.
    std::function<QColor(const QColor& initial)> colorDialog;  // invalid colour: cancelled
    std::function<void(int id)> printHandler;                  // 57607, 57608, 57609, 62522
    std::function<void()> aboutHandler;                        // 57664
    std::function<void(int id)> systemHandler;                 // after 32901, 32902, 338, 131
    std::function<void()> fitCustomButtons;                    // after show and resize

    // Called when a close was cancelled (the exit actions are dropped then).
    std::function<void()> onCloseCancelled;
    // Called once the documents are closed and the settings written.
    std::function<void()> onClosing;

signals:
    void activeDocumentChanged(CSumvelleDoc* doc);
    void deferredStartup();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class MainFrameAccess;
    // ribbon_content.cpp
    void CreateActions();
    QAction* AddAction(int id, const QString& text = {});
    void BuildRibbon();
    QMenu* BuildItemMenu(int first, int last);
    void UpdateFormatLabels();
    void UpdateColorSwatches();
    void UpdateRibbonImages();
    void RebuildRecentMenu();

    void CreatePanes();
    void OnDocumentAdded(CSumvelleDoc* doc);
    void OnDocumentRemoving(CSumvelleDoc* doc);
    void OnActiveFrameChanged(CChildFrame* frame);
    void UpdateCaption();
    void FocusActiveView();
    void ForEachView(const std::function<void(CSumvelleView*)>& fn) const;

    // file_commands.cpp
    bool OnFileCommand(int id);
    void ShowNotYetAvailable();
    void ChooseLanguage(unsigned language);
    void ToggleOption(int id);
    void CyclePane(bool forward);

    CDocManager& docs_;
    bool trayArgument_ = false;
    CTrayIcon* tray_ = nullptr;
    CRibbonBar* ribbon_ = nullptr;
    CSumvelleStatusBar* status_ = nullptr;
    CTabGroups* groups_ = nullptr;
    QFrame* messageBar_ = nullptr;
    QLineEdit* findBox_ = nullptr;
    QMenu* recentMenu_ = nullptr;
    QMenu* colorsMenu_ = nullptr;
    QToolButton* decimalsButton_ = nullptr;
    QToolButton* indentationButton_ = nullptr;
    QToolButton* roundingButton_ = nullptr;
    QDockWidget* numPad_ = nullptr;
    QDockWidget* customButtons_ = nullptr;
    QDockWidget* variables_ = nullptr;
    QHash<int, QAction*> actions_;
    QList<QAction*> recentActions_;
    QPointer<CChildFrame> lastActive_;
    QTimer* relayoutTimer_ = nullptr;
    QTimer* uiTimer_ = nullptr;  // coalesces command state updates
    bool closing_ = false;
    bool updatingUi_ = false;
};
