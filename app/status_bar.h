#pragma once
// The status bar: at the left the result pane (click copies the current result;
// dimmed while there is none), at the right the font size pane and the font size
// slider from 8 to 24 points with zoom buttons.

#include <QStatusBar>
#include <QWidget>

class QLabel;
class QSlider;
class QToolButton;

class CResultPane : public QWidget {
    Q_OBJECT
public:
    explicit CResultPane(QWidget* parent = nullptr);
    QString text() const { return text_; }
    // Replaced only when it differs; an empty text disables the pane.
    void SetText(const QString& text);
    QSize sizeHint() const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString text_;
};

class CSumvelleStatusBar : public QStatusBar {
    Q_OBJECT
public:
    static constexpr int kMinFontSize = 8;
    static constexpr int kMaxFontSize = 24;

    explicit CSumvelleStatusBar(QWidget* parent = nullptr);

    CResultPane* resultPane() const { return result_; }
    QLabel* fontSizePane() const { return fontSizeLabel_; }
    QSlider* slider() const { return slider_; }
    QToolButton* zoomOutButton() const { return zoomOut_; }
    QToolButton* zoomInButton() const { return zoomIn_; }

    // Shows the size (in points) on the pane and the slider without signalling.
    void SetFontSize(int points);

signals:
    void fontSizeChosen(int points);

private:
    CResultPane* result_ = nullptr;
    QLabel* fontSizeLabel_ = nullptr;
    QSlider* slider_ = nullptr;
    QToolButton* zoomOut_ = nullptr;
    QToolButton* zoomIn_ = nullptr;
};
