#pragma once
// The frame of one tab: holds the document's tape view and derives the tab's
// text, icon and tooltip from the document. The Scratchpad's frame cannot be
// closed by the user.

#include <QIcon>
#include <QWidget>

class CSumvelleDoc;
class CSumvelleView;

class CChildFrame : public QWidget {
    Q_OBJECT
public:
    // Icon resources of the tabs and windows.
    enum : int {
        IDI_SCRATCHPAD_SMALL = 349,
        IDI_CALCULATOR_SMALL = 350,
        IDI_TEXT_EDITOR_SMALL = 351,
        IDI_SCRATCHPAD_TAB = 352,
        IDI_CALCULATOR_TAB = 353,
        IDI_TEXT_EDITOR_TAB = 354,
    };

    CChildFrame(CSumvelleDoc* doc, QWidget* parent = nullptr);
    ~CChildFrame() override;

    CSumvelleDoc* document() const { return doc_; }
    CSumvelleView* view() const { return view_; }

    // "Scratchpad", or the title with one "*" while modified and none otherwise.
    QString FrameText() const;
    int TabIconId() const;
    int SmallIconId() const;
    // The Scratchpad's hint, the full path of an existing file, or empty.
    QString Tooltip() const;
    bool CanBeClosed() const;

    // Called by the frame when this tab becomes the active one.
    void OnActivated();

    static QIcon Icon(int id);

signals:
    // Text, icon or tooltip may have changed.
    void frameTextChanged(CChildFrame* frame);

private:
    CSumvelleDoc* doc_ = nullptr;  // cleared when the document goes first
    CSumvelleView* view_ = nullptr;
};
