#pragma once
// The Num Pad pane: 22 calculator keys in a 4 × 6 grid that type into the active
// tape as the keyboard would, so a tape can be run with the mouse alone. Keys
// never take the focus; after a click it is in the tape view.

#include <QList>
#include <QPushButton>
#include <QWidget>

class CMainFrame;

class CNumPadButton : public QPushButton {
    Q_OBJECT
public:
    CNumPadButton(int id, const QString& label, bool doubleWidth, bool doubleHeight,
                  QWidget* parent);
    int id() const { return id_; }
    QString label() const { return label_; }
    bool doubleWidth() const { return doubleWidth_; }
    bool doubleHeight() const { return doubleHeight_; }

private:
    int id_;
    QString label_;
    bool doubleWidth_;
    bool doubleHeight_;
};

class CNumPad : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFirstId = 100;
    static constexpr int kColumns = 4;
    static constexpr int kRows = 6;

    explicit CNumPad(CMainFrame* frame, QWidget* parent = nullptr);

    // The key with a control id (100 + cell index); nullptr for an empty cell.
    CNumPadButton* button(int id) const;
    QChar decimalSeparator() const { return decimalSeparator_; }
    // A click on key id: acts on the active tape view; nothing without one.
    void OnCommand(int id);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void Layout();
    int HeightFor(int width) const;

    CMainFrame* frame_;
    QList<CNumPadButton*> cells_;  // 24 cells in reading order, nullptr where covered
    QChar decimalSeparator_;
    int layoutWidth_ = -1;
};
