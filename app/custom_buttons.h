#pragma once
// The Custom Buttons pane: user-defined buttons that type a stored text into the
// active tape. Each is a split button whose menu edits, deletes or adds buttons;
// the buttons live in the settings store as numbered values and the pane's list
// mirrors them. Buttons never keep the focus; it goes back to the tape view.

#include <QList>
#include <QToolButton>
#include <QWidget>
#include <functional>

class CMainFrame;
class CCustomButtonDialog;
class QMenu;

namespace sv {
class CConfig;
}

class CCustomButton : public QToolButton {
    Q_OBJECT
public:
    enum : int { ID_ADD = 32912, ID_DELETE = 32913, ID_EDIT = 32914 };

    CCustomButton(int id, QWidget* parent);
    int id() const { return id_; }
    void SetId(int id);
    // typed: the text the button types, its accessible name when it has no caption or hint.
    void SetCaption(const QString& caption, const QString& hint, const QString& typed = {});
    QAction* menuAction(int commandId) const;

signals:
    void menuCommand(CCustomButton* button, int commandId);

private:
    int id_;
    QMenu* menu_ = nullptr;
};

class CCustomButtonsDockWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFirstId = 200;

    explicit CCustomButtonsDockWindow(CMainFrame* frame, QWidget* parent = nullptr);

    const QList<CCustomButton*>& buttons() const { return buttons_; }
    // Types the stored text of button i (and Enter when set) into the active tape.
    void RunButton(int index);
    void OnMenuCommand(int index, int commandId);
    // The height the buttons need at the current width.
    int NeededHeight() const;
    // Floating: shrinks the pane to what its buttons need when that still ends
    // above the status bar.
    void FitPane();

    // Shows the dialog; tests replace it. Default: QDialog::exec.
    std::function<int(CCustomButtonDialog&)> execDialog;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    CCustomButton* AddButton(int index);
    void Layout();
    void FocusView();
    int ExecDialog(int index);

    CMainFrame* frame_;
    sv::CConfig& config_;
    QList<CCustomButton*> buttons_;
};
