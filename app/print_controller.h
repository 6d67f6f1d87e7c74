#pragma once
// The frame's printing: the print page (Ctrl+P and the application menu's Print),
// Quick Print with the last settings, Export as PDF, and the command line's
// --export-pdf. Owns the application's printer settings.

#include <QObject>
#include <QPointer>
#include <QPrinter>
#include <functional>
#include <memory>

#include "view/backstage_print.h"

class CMainFrame;
class CSumvelleView;

class CPrintController : public QObject {
    Q_OBJECT
public:
    explicit CPrintController(CMainFrame& frame);
    ~CPrintController() override;

    // 57607 Print page, 57608 Quick Print, 57609 Print Preview, Export as PDF.
    void OnCommand(int id);
    void ShowPrintPage();
    void ClosePrintPage();
    CBackstagePagePrint* printPage() const { return page_; }
    QPrinter& printer() { return printer_; }

    // Prints the view's tape (default: the active view's); false when nothing was
    // printed (declined, cancelled, or the printer failed, which is reported).
    bool Print(const PrintRequest& request, CSumvelleView* view = nullptr);
    // Writes the active tape to a PDF file chosen by the user.
    bool ExportPdf();

    // The PDF file name to write; an empty text cancels. Default: a save dialog.
    std::function<QString(const QString& proposed)> askPdfPath;

    // --export-pdf: 0 when the PDF was written, 2 with a message on stderr otherwise.
    static int ExportFromCommandLine(const QString& tapePath, const QString& pdfPath);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool ConfirmErrors(const CSumvelleView& view) const;
    QString ProposedPdfName(const CSumvelleView& view) const;

    CMainFrame& frame_;
    QPrinter printer_{QPrinter::HighResolution};
    PrintRequest last_;
    QPointer<CBackstagePagePrint> page_;
    // While the page covers the frame, what lies under it takes no input: the
    // document the page shows is the one it prints.
    QPointer<CSumvelleView> pageView_;
    QList<QPointer<QWidget>> covered_;
};
