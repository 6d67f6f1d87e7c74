/*
 * Takes the frame's print commands and turns a view's tape into pages, either on the shared
 * printer or in a PDF file. Commands arrive through the frame's printHandler and lead to the print
 * page, to Print or to ExportPdf. The print page hands its choices back as a PrintRequest, kept in
 * last_ for Quick Print. Both PDF routes from the window, and the command line's, end in WritePdf,
 * which runs the same begin, pages, end sequence as the printer does. While the print page is up,
 * the frame's other widgets are disabled and its shortcuts filtered until ClosePrintPage undoes
 * both.
 */
#include "app/print_controller.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryFile>
#include <cstdio>

#include "app/commands.h"
#include "app/main_frame.h"
#include "document/qt/sumvelle_doc.h"
#include "engine/tape.h"
#include "platform/msgbox.h"
#include "resources/string_table.h"
#include "settings/config.h"
#include "view/sumvelle_view.h"
#include "view/view_print.h"

namespace {

enum : int {
    IDS_PRINT_FAILED = 62523,
    IDS_EXPORT_TITLE = 62524,
    IDS_PDF_FILTER = 62525,
    IDS_PDF_WRITE_FAILED = 62526,
    IDS_SAVE_PDF = 62537,
};

QString Text(int id) {
    return QString::fromStdU16String(sv::strings::Get(id));
}

// Prints the request's pages of a tape into a PDF file. The file is written beside
// the target under a temporary name and renamed over it only when complete, so a
// failed export leaves an existing file as it was; only a regular file is replaced.
bool WritePdf(const sv::Tape& tape, const PrintSource& source, const QPageLayout& layout, const QString& path,
              const PrintRequest& request) {
    const QFileInfo target(path);
    if (target.exists() && !target.isFile()) return false;
    // The temporary file has to be in the target's own folder: rename replaces a file in one step
    // within a single file system and fails across two.
    QTemporaryFile temp(target.absoluteDir().filePath(QStringLiteral(".sumvelle-XXXXXX.pdf")));
    if (!temp.open()) return false;
    // QTemporaryFile creates its file for the owner alone, and rename keeps the mode, so the
    // finished PDF would otherwise be unreadable to others.
    temp.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                        QFileDevice::ReadOther);
    // Closing keeps the name reserved on disk; the printer then opens the file by that name. Until
    // the rename, each return below leaves removal of the file to temp's destructor.
    temp.close();
    QPrinter pdf(QPrinter::HighResolution);
    pdf.setOutputFormat(QPrinter::PdfFormat);
    pdf.setFullPage(true);
    pdf.setPageLayout(layout);
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    pdf.setOutputFileName(temp.fileName());
    CSumvelleViewPrint job(tape, source);
    bool ok = job.OnBeginPrinting(pdf);
    if (ok) {
        QList<int> pages = request.Pages(job.pageCount(), 1);
        if (pages.isEmpty()) pages.append(1);  // a PDF file holds at least one page
        ok = PrintPages(pdf, job, pages, request.copies, request.collate);
    }
    // Runs whether or not printing began well, and before the rename puts the file in place.
    job.OnEndPrinting();
    if (!ok) return false;
    const QByteArray from = QFile::encodeName(temp.fileName()), to = QFile::encodeName(target.absoluteFilePath());
    if (std::rename(from.constData(), to.constData()) != 0) return false;
    // The temporary name is gone after the rename, so there is nothing left for temp to remove.
    temp.setAutoRemove(false);
    return true;
}

}  // namespace

CPrintController::CPrintController(CMainFrame& frame) : QObject(&frame), frame_(frame) {
    PrepareDefaultPrinter(printer_);
    // The frame reaches this object through the handler. The event filter set next stays for the
    // controller's lifetime, as the print page has to follow the frame's size.
    frame_.printHandler = [this](int id) { OnCommand(id); };
    frame_.installEventFilter(this);
}

CPrintController::~CPrintController() {
    frame_.removeEventFilter(this);
    if (frame_.printHandler) frame_.printHandler = nullptr;
}

void CPrintController::OnCommand(int id) {
    switch (id) {
        case cmd::ID_FILE_PRINT_PREVIEW:
            if (page_)
                ClosePrintPage();
            else
                ShowPrintPage();
            break;
        case cmd::ID_FILE_PRINT:
            // On the print page, Print presses its Print button.
            if (page_)
                page_->printButton()->click();
            else
                ShowPrintPage();
            break;
        case cmd::ID_FILE_PRINT_DIRECT:
            if (page_)
                page_->printButton()->click();
            else
                Print(last_);
            break;
        case cmd::ID_FILE_EXPORT_PDF:
            ExportPdf();
            break;
        default:
            break;
    }
}

void CPrintController::ShowPrintPage() {
    if (page_) return;
    pageView_ = frame_.activeView();
    page_ = new CBackstagePagePrint(printer_, pageView_, last_, &frame_);
    connect(page_, &CBackstagePagePrint::closeRequested, this, &CPrintController::ClosePrintPage);
    connect(page_, &CBackstagePagePrint::printRequested, this, [this](const PrintRequest& request) {
        // ClosePrintPage clears pageView_, so the view is taken first. Closing also gives the view
        // its old font size back, which is why the size chosen on the page travels in
        // request.pointSize. last_ keeps zero instead, and Print reads that as the view's own
        // size.
        CSumvelleView* view = pageView_;
        ClosePrintPage();
        last_ = request;
        last_.pointSize = 0;
        if (view) Print(request, view);
    });
    for (QObject* child : frame_.children()) {
        auto* w = qobject_cast<QWidget*>(child);
        // Widgets that were disabled already are not recorded, so closing the page does not enable
        // them by mistake.
        if (!w || w == page_ || !w->isEnabled()) continue;
        w->setEnabled(false);
        covered_.append(w);
    }
    // Shortcut events go to the action and not to the frame, so the filter on the frame alone
    // would miss them.
    qApp->installEventFilter(this);
    page_->setGeometry(frame_.rect());
    page_->show();
    page_->raise();
    page_->printButton()->setFocus(Qt::OtherFocusReason);
}

void CPrintController::ClosePrintPage() {
    if (!page_) return;
    // The settings must be read before the page is deleted below; this keeps them even when the
    // user leaves without printing.
    last_ = page_->Request();
    if (last_.range == PrintRequest::CurrentPage) last_.range = PrintRequest::All;
    qApp->removeEventFilter(this);
    for (const QPointer<QWidget>& w : std::as_const(covered_))
        if (w) w->setEnabled(true);
    covered_.clear();
    pageView_ = nullptr;
    delete page_.data();  // gives the view its font size back
    // The view can take the focus here because the loop above has enabled its surroundings again;
    // a disabled widget refuses it.
    if (CSumvelleView* view = frame_.activeView()) view->setFocus(Qt::OtherFocusReason);
}

bool CPrintController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &frame_ && event->type() == QEvent::Resize && page_)
        page_->setGeometry(frame_.rect());
    // The frame's shortcuts would act on the document under the page; only
    // printing itself goes on.
    if (page_ && event->type() == QEvent::Shortcut) {
        const auto* action = qobject_cast<QAction*>(watched);
        if (action && action->parent() == &frame_) {
            const int id = action->data().toInt();
            // Returning true ends delivery before the action triggers. Exit passes along with the
            // two print commands, as do shortcuts whose action has another parent.
            if (id != cmd::ID_FILE_PRINT && id != cmd::ID_FILE_PRINT_DIRECT && id != cmd::ID_APP_EXIT) return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

bool CPrintController::ConfirmErrors(const CSumvelleView& view) const {
    // A throwaway job with an empty source puts the question about the tape; its answer decides
    // whether Print and ExportPdf go on, before a file name is asked for.
    return CSumvelleViewPrint(view.document()->tape(), PrintSource{}).OnPreparePrinting(false);
}

QString CPrintController::ProposedPdfName(const CSumvelleView& view) const {
    const CSumvelleDoc& doc = *view.document();
    const QFileInfo file(doc.pathName());
    // Only the last suffix is dropped: may.v2.tape proposes may.v2.pdf in the same folder. A tape
    // without a path proposes its title in the home folder.
    const QString base = doc.pathName().isEmpty() ? doc.title() : file.completeBaseName();
    const QString dir = doc.pathName().isEmpty() ? QDir::homePath() : file.absolutePath();
    return QDir(dir).filePath(base + QStringLiteral(".pdf"));
}

bool CPrintController::Print(const PrintRequest& request, CSumvelleView* view) {
    if (!view) view = frame_.activeView();
    if (!view || !ConfirmErrors(*view)) return false;
    const int pointSize = request.pointSize > 0 ? request.pointSize : view->fonts().pointSize;
    const PrintSource source = PrintSourceOf(*view->document(), view->fonts().faceName, pointSize);
    // A PDF printer and a request for a file both take this way, so they get the file dialog and
    // WritePdf's replace-when-complete handling.
    if (printer_.outputFormat() == QPrinter::PdfFormat || request.toFile) {
        const QString proposed = ProposedPdfName(*view);
        const QString path =
            askPdfPath ? askPdfPath(proposed)
                       : QFileDialog::getSaveFileName(&frame_, Text(IDS_SAVE_PDF), proposed, Text(IDS_PDF_FILTER));
        // Cancelling returns false without a message, unlike a failed write.
        if (path.isEmpty()) return false;
        if (WritePdf(view->document()->tape(), source, printer_.pageLayout(), path, request)) return true;
        sv::CMsgBox::Show(sv::MB_OK | sv::MB_ICONERROR, sv::ButtonLabelList(), IDS_PDF_WRITE_FAILED,
                          QDir::toNativeSeparators(path));
        return false;
    }
    CSumvelleViewPrint job(view->document()->tape(), source);
    bool ok = job.OnBeginPrinting(printer_);
    if (ok) {
        const QList<int> pages = request.Pages(job.pageCount(), 1);
        // An empty page list skips PrintPages and counts as success, so no failure message
        // appears.
        ok = pages.isEmpty() || PrintPages(printer_, job, pages, request.copies, request.collate);
    }
    job.OnEndPrinting();
    if (!ok)
        sv::CMsgBox::Show(sv::MB_OK | sv::MB_ICONERROR, sv::ButtonLabelList(), IDS_PRINT_FAILED,
                          printer_.printerName());
    return ok;
}

bool CPrintController::ExportPdf() {
    CSumvelleView* view = frame_.activeView();
    if (!view || !ConfirmErrors(*view)) return false;
    const QString proposed = ProposedPdfName(*view);
    const QString path =
        askPdfPath ? askPdfPath(proposed)
                   : QFileDialog::getSaveFileName(&frame_, Text(IDS_EXPORT_TITLE), proposed, Text(IDS_PDF_FILTER));
    if (path.isEmpty()) return false;
    const PrintSource source =
        PrintSourceOf(*view->document(), view->fonts().faceName, view->fonts().pointSize);
    // A default request is passed instead of last_, so the page range and copies of an earlier
    // print do not carry over. The paper and orientation still come from printer_.
    if (WritePdf(view->document()->tape(), source, printer_.pageLayout(), path, PrintRequest{})) return true;
    sv::CMsgBox::Show(sv::MB_OK | sv::MB_ICONERROR, sv::ButtonLabelList(), IDS_PDF_WRITE_FAILED,
                      QDir::toNativeSeparators(path));
    return false;
}

int CPrintController::ExportFromCommandLine(const QString& tapePath, const QString& pdfPath) {
    // No window: every message goes to stderr.
    const sv::MsgBoxHook previous = sv::CMsgBox::SetHook([](const sv::MsgBoxRequest& request) {
        std::fprintf(stderr, "sumvelle: %s\n", request.text.toLocal8Bit().constData());
        return sv::IDCANCEL;
    });
    // Stays 2 unless WritePdf succeeds. A tape that fails to open adds no message at this level.
    int status = 2;
    {
        // The inner block destroys the document before the earlier hook returns, so whatever it
        // reports until then still goes to stderr.
        CSumvelleDoc doc;
        if (doc.OnOpenDocument(tapePath)) {
            QPrinter base(QPrinter::HighResolution);
            PrepareDefaultPrinter(base);
            base.setPageSize(LocaleDefaultPaper());
            const sv::CConfig& c = sv::Config();
            if (WritePdf(doc.tape(), PrintSourceOf(doc, c.FontName, static_cast<int>(c.FontSize)), base.pageLayout(),
                         pdfPath, PrintRequest{})) {
                status = 0;
            } else {
                sv::CMsgBox::Show(sv::MB_OK | sv::MB_ICONERROR, sv::ButtonLabelList(), IDS_PDF_WRITE_FAILED,
                                  QDir::toNativeSeparators(pdfPath));
            }
        }
    }
    sv::CMsgBox::SetHook(previous);
    return status;
}
