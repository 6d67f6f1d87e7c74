/*
 * Keeps the program reachable from the notification area while its main window is hidden. added_
 * records whether the icon is shown, and it changes together with Qt's quit-on-last-window-closed
 * flag: Add turns that flag off and Remove turns it on again. CloseWindowToTray hides the frame
 * and remembers its floating panes, and the event filter brings them back at the frame's next show
 * event.
 */
#include "app/tray_icon.h"

#include <QAction>
#include <QDockWidget>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QSystemTrayIcon>

#include "app/commands.h"
#include "app/main_frame.h"
#include "app/system_integration.h"
#include "document/qt/doc_manager.h"
#include "platform/xdg_desktop.h"
#include "settings/config.h"

using namespace cmd;

std::function<bool()> CTrayIcon::availabilityHook;

CTrayIcon::CTrayIcon(CMainFrame* frame) : QObject(frame), frame_(frame) {
    menu_ = new QMenu(frame);
    menu_->setObjectName(QStringLiteral("trayMenu"));
    // The menu shares the frame's own actions, so their text and state stay the same in both
    // places.
    menu_->addAction(frame->action(ID_TRAY_SHOW));
    menu_->addSeparator();
    menu_->addAction(frame->action(ID_TRAY_QUIT));
    UpdateCommand();
    frame->installEventFilter(this);
}

CTrayIcon::~CTrayIcon() {
    Remove();
}

bool CTrayIcon::IsAvailable() {
    return availabilityHook ? availabilityHook() : QSystemTrayIcon::isSystemTrayAvailable();
}

bool CTrayIcon::Add() {
    if (added_) return true;
    if (!IsAvailable()) return false;
    // Remove only hides the icon, so a later Add reuses it and connects the activation signal just
    // once.
    if (!icon_) {
        icon_ = new QSystemTrayIcon(sv::xdg::ApplicationIcon(), this);
        icon_->setContextMenu(menu_);
        connect(icon_, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    if (reason == QSystemTrayIcon::Trigger) frame_->OnCommand(ID_TRAY_SHOW);
                });
    }
    icon_->show();
    added_ = true;
    // A dialog closed while the window is hidden must not end the program.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    return true;
}

void CTrayIcon::Remove() {
    if (!added_) return;
    if (icon_) icon_->hide();
    added_ = false;
    QGuiApplication::setQuitOnLastWindowClosed(true);
}

void CTrayIcon::OnFrameClosed() {
    if (!added_) return;
    Remove();
    // The window may have been hidden already, so its close alone need not end the loop.
    QCoreApplication::quit();
}

bool CTrayIcon::CloseWindowToTray() {
    CDocManager& docs = frame_->docManager();
    // The save questions come before any change, so a cancel leaves documents, layout and window
    // as they were.
    if (!docs.SaveAllModified()) {
        if (frame_->onCloseCancelled) frame_->onCloseCancelled();
        return false;
    }
    frame_->SaveLayout();
    docs.CloseAllDocuments(true);
    sv::Config().SaveAll();
    // Floating panes are windows of their own; they come back with the frame.
    hiddenPanes_.clear();
    for (QDockWidget* pane : frame_->findChildren<QDockWidget*>())
        if (pane->isFloating() && pane->isVisible()) {
            hiddenPanes_.append(pane);
            pane->hide();
        }
    frame_->hide();
    return true;
}

bool CTrayIcon::eventFilter(QObject* watched, QEvent* event) {
    if (watched == frame_ && event->type() == QEvent::Show) {
        // A pane deleted while the frame was hidden reads as null here; clearing the list keeps a
        // later show from reopening panes.
        for (QDockWidget* pane : std::as_const(hiddenPanes_))
            if (pane) pane->show();
        hiddenPanes_.clear();
    }
    return QObject::eventFilter(watched, event);
}

void CTrayIcon::ToggleShowTrayIcon() {
    sv::CConfig& c = sv::Config();
    c.ShowTrayIcon = !c.ShowTrayIcon;
    desktop::RewriteAutostart();
    if (c.ShowTrayIcon)
        Add();
    else
        Remove();
}

void CTrayIcon::UpdateCommand() {
    QAction* option = frame_->action(ID_OPTION_TRAY_ICON);
    if (!option || IsAvailable()) return;
    const QString why = Text(kTextNoTray);
    option->setToolTip(why);
    option->setStatusTip(why);
    // Qt menus do not show action tooltips by default, so each menu holding the action has them
    // turned on.
    for (QObject* o : option->associatedObjects())
        if (auto* m = qobject_cast<QMenu*>(o)) m->setToolTipsVisible(true);
}
