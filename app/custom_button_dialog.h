#pragma once
// Edits one custom button: caption, hint, the text it types and whether an Enter
// follows. The text is shown with the locale's separators and stored with "."
// and ","; an index equal to the current count makes a new button on OK.

#include <QDialog>

class QCheckBox;
class QLineEdit;

namespace sv {
class CConfig;
}

class CCustomButtonDialog : public QDialog {
    Q_OBJECT
public:
    enum : int {
        IDD = 327,
        IDC_CAPTION = 1015,
        IDC_ENTER = 1017,
        IDC_HINT = 1018,
        IDC_TEXT = 1019
    };

    CCustomButtonDialog(int index, sv::CConfig& config, QWidget* parent = nullptr);

    int index() const { return index_; }
    QLineEdit* captionEdit() const { return caption_; }
    QLineEdit* hintEdit() const { return hint_; }
    QLineEdit* textEdit() const { return text_; }
    QCheckBox* enterCheck() const { return enter_; }

    // Writes the fields under the index (raising the count for a new button), then closes.
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    int index_;
    sv::CConfig& config_;
    QLineEdit* caption_ = nullptr;
    QLineEdit* hint_ = nullptr;
    QLineEdit* text_ = nullptr;
    QCheckBox* enter_ = nullptr;
};
