#pragma once
// A plain main window: the open documents as tabs (the Scratchpad first) and a
// File menu. Closing it runs the save questions; a cancelled question keeps it open.

#include <QMainWindow>
#include <functional>

class CDocManager;
class CSumvelleDoc;
class QTabWidget;
class QMenu;

class CTabbedWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit CTabbedWindow(CDocManager& docs, QWidget* parent = nullptr);
    ~CTabbedWindow() override;

    QTabWidget* tabs() const { return tabs_; }
    CSumvelleDoc* activeDocument() const;
    void Activate(CSumvelleDoc* doc);
    // Brings the window to the front, also when it was hidden.
    void BringToFront();

    // Called when a close was cancelled (the exit actions are dropped then).
    std::function<void()> onCloseCancelled;
    // Called once the documents are closed, before the window goes.
    std::function<void()> onClosing;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void AddTab(CSumvelleDoc* doc);
    void RemoveTab(CSumvelleDoc* doc);
    void UpdateTitle(CSumvelleDoc* doc);
    void RebuildRecentMenu();
    int IndexOf(const CSumvelleDoc* doc) const;

    CDocManager& docs_;
    QTabWidget* tabs_ = nullptr;
    QMenu* recentMenu_ = nullptr;
    bool closing_ = false;
};
