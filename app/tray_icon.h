#pragma once
// The notification-area icon of the main frame: a left click shows the window,
// the context menu offers "Show Sumvelle" and "Quit", and while it is shown the
// close box only hides the window. Where the desktop has no notification area
// the icon is never added, so the close box never hides a window that could not
// be brought back.

#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

class CMainFrame;
class QDockWidget;
class QMenu;
class QSystemTrayIcon;

class CTrayIcon : public QObject {
    Q_OBJECT
public:
    static constexpr int kTextNoTray = 62700;

    explicit CTrayIcon(CMainFrame* frame);
    ~CTrayIcon() override;

    // Whether the desktop offers a notification area; tests replace the answer.
    static bool IsAvailable();
    static std::function<bool()> availabilityHook;

    // Adding when added and removing when not added do nothing; without a
    // notification area nothing is added. Returns whether the icon is shown.
    bool Add();
    void Remove();
    bool IsAdded() const { return added_; }
    // The frame really closed (Quit, terminate, restart): the icon goes, the program ends.
    void OnFrameClosed();
    QMenu* menu() const { return menu_; }

    // The close box with the icon shown: the save prompts, then every document but
    // the Scratchpad closed (it is saved and stays), then the window hidden.
    // False when the user cancelled; nothing changed then.
    bool CloseWindowToTray();
    // "Show Icon in Notification Area": flips the setting, rewrites the autostart
    // entry's "/tray" when it is on, and adds or removes the icon.
    void ToggleShowTrayIcon();
    // Disables the command with the reason when there is no notification area.
    void UpdateCommand();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CMainFrame* frame_;
    QList<QPointer<QDockWidget>> hiddenPanes_;
    QMenu* menu_ = nullptr;
    QSystemTrayIcon* icon_ = nullptr;
    bool added_ = false;
};
