#pragma once
// The print page: copies, printer, page range, collation, orientation and paper on
// the left, a live preview of the active tape on the right, a font size slider
// that re-lays the tape for printing, and "Margins, Header and Footer". It edits
// the application's printer in place; Print hands the chosen range and copies to
// its owner, which closes the page and prints.

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "view/printer_list.h"

class CPrintPreview;
class CSumvelleView;
class QLabel;
class QLineEdit;
class QMenu;
class QPrinter;
class QPushButton;
class QSlider;
class QSpinBox;
class QToolButton;

struct PrintRequest {
    enum Range { All, Selection, CurrentPage, Custom };
    int copies = 1;
    bool collate = true;
    Range range = All;
    int fromPage = 1;
    int toPage = 65535;  // 65535: the To field was empty
    bool toFile = false;
    int pointSize = 0;  // the print page's font size (tenths); 0: the view's own
    // The pages to print (1-based) of a tape with pageCount pages.
    QList<int> Pages(int pageCount, int currentPage) const;
};

class CBackstagePagePrint : public QWidget {
    Q_OBJECT
public:
    enum : int { IDD = 367, kEmptyTo = 65535 };

    CBackstagePagePrint(QPrinter& printer, CSumvelleView* view, const PrintRequest& last,
                        QWidget* parent = nullptr);
    // Gives the view its font size back.
    ~CBackstagePagePrint() override;

    void RefreshPreview();
    PrintRequest Request() const;

    // Controls, for the owner and for tests.
    CPrintPreview* preview() const { return preview_; }
    QSpinBox* copiesBox() const { return copies_; }
    QToolButton* printersGallery() const { return printers_; }
    QToolButton* pagesGallery() const { return pages_; }
    QToolButton* collateGallery() const { return collate_; }
    QToolButton* orientationGallery() const { return orientation_; }
    QToolButton* papersGallery() const { return papers_; }
    QSlider* fontSlider() const { return fontSlider_; }
    QLabel* fontLabel() const { return fontLabel_; }
    QSlider* zoomSlider() const { return zoomSlider_; }
    QLabel* pageLabel() const { return pageLabel_; }
    QLineEdit* fromField() const { return from_; }
    QLineEdit* toField() const { return to_; }
    QPushButton* printButton() const { return print_; }
    QPushButton* marginsButton() const { return margins_; }
    const QList<XPrinterInfo>& printers() const { return printerList_; }
    const QList<XPaperInfo>& papers() const { return paperList_; }
    int initialFontSize() const { return initialFontSize_; }

    void SetFontSize(int points);
    void ChoosePrinter(int index);
    void ChoosePaper(int index);
    void ChooseRange(PrintRequest::Range range);
    void SetLandscape(bool landscape);
    void SetCollate(bool collate);
    void ShowPage(int page);

    // Opens the page setup dialog; a test may replace the modal run.
    std::function<bool()> runPageSetup;

signals:
    void printRequested(const PrintRequest& request);
    void closeRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QToolButton* MakeGallery(const QString& accessibleName);
    void FillPrinters();
    void FillPapers(const QPageSize& keep);
    void FillPages();
    void UpdateGalleryTexts();
    void UpdatePageLabel();
    void ShowZoom();
    void UpdateRangeFields();
    void OnPrint();
    void OnPrinterProperties();
    void OnMargins();

    QPrinter& printer_;
    QPointer<CSumvelleView> view_;
    PrintRequest request_;
    int initialFontSize_ = 0;  // tenths of a point
    QList<XPrinterInfo> printerList_;
    QList<XPaperInfo> paperList_;

    CPrintPreview* preview_ = nullptr;
    QSpinBox* copies_ = nullptr;
    QToolButton* printers_ = nullptr;
    QToolButton* pages_ = nullptr;
    QToolButton* collate_ = nullptr;
    QToolButton* orientation_ = nullptr;
    QToolButton* papers_ = nullptr;
    QPushButton* properties_ = nullptr;
    QAction* printToFile_ = nullptr;
    QLineEdit* from_ = nullptr;
    QLineEdit* to_ = nullptr;
    QSlider* fontSlider_ = nullptr;
    QLabel* fontLabel_ = nullptr;
    QSlider* zoomSlider_ = nullptr;
    QLabel* zoomLabel_ = nullptr;
    QLabel* pageLabel_ = nullptr;
    QPushButton* previous_ = nullptr;
    QPushButton* next_ = nullptr;
    QPushButton* print_ = nullptr;
    QPushButton* margins_ = nullptr;
};
