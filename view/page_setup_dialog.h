#pragma once
// "Margins, Header and Footer": the page margins (inches or centimetres by the
// locale's measurement system, in the locale's number format) and the header and
// footer templates. OK stores them in the settings; Cancel stores nothing.

#include <QDialog>
#include <QLocale>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;

class CPrintDialogPageSetup : public QDialog {
    Q_OBJECT
public:
    enum : int {
        IDD = 28681,
        IDS_INVALID_NUMBER = 1003,
        IDS_INCH = 1004,
        IDS_CENTIMETER = 1005,
        IDS_HELP = 1006
    };

    explicit CPrintDialogPageSetup(QWidget* parent = nullptr,
                                   const QLocale& locale = QLocale::system());

    bool metric() const { return metric_; }
    QLineEdit* marginField(int index) const { return margins_[index]; }  // left, right, top, bottom
    QCheckBox* headerCheck() const { return headerCheck_; }
    QCheckBox* footerCheck() const { return footerCheck_; }
    QLineEdit* headerField() const { return headerEdit_; }
    QLineEdit* footerField() const { return footerEdit_; }
    QPlainTextEdit* helpText() const { return help_; }
    QGroupBox* marginsBox() const { return marginsBox_; }

    // Checks the margin field that lost the focus: rewritten with two decimals, or
    // message 1003, zero, and the focus back when it does not read as a number.
    void ValidateMargin(int index);

public slots:
    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString Format(double value) const;
    void RestoreHelp();

    QLocale locale_;
    bool metric_ = false;
    bool cancelling_ = false;
    QGroupBox* marginsBox_ = nullptr;
    QLineEdit* margins_[4] = {};
    QCheckBox* headerCheck_ = nullptr;
    QCheckBox* footerCheck_ = nullptr;
    QLineEdit* headerEdit_ = nullptr;
    QLineEdit* footerEdit_ = nullptr;
    QPlainTextEdit* help_ = nullptr;
    QWidget* cancelButton_ = nullptr;
};
