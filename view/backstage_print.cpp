/*
 * Builds the print page and keeps four things in step: the application's printer, the pending
 * request, the view's tape font and the preview. Paper, orientation and printer choices go
 * straight into the shared printer, while range, collation and print to file are collected in
 * request_. A choice that alters the layout ends in RefreshPreview, which lays the pages out again
 * through the makeJob callback and then updates the page label and the offered ranges. The font
 * slider resizes the view itself, because makeJob reads the view's fonts; the destructor undoes
 * that. OnPrint only emits a finished request and prints nothing itself.
 */
#include "view/backstage_print.h"

#include <QAction>
#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "document/qt/sumvelle_doc.h"
#include "resources/string_table.h"
#include "view/page_setup_dialog.h"
#include "view/print_preview.h"
#include "view/sumvelle_view.h"
#include "view/view_print.h"

namespace {

QString Text(int id) {
    return QString::fromStdU16String(sv::strings::Get(id));
}
// Every %d in the text receives the same number, so this suits strings with a single placeholder;
// UpdatePageLabel fills its two placeholders separately.
QString WithNumber(int id, int n) {
    return Text(id).replace(QStringLiteral("%d"), QString::number(n));
}
// A single & in a menu text marks the shortcut letter and is not drawn, so a name such as "A&B"
// must be passed as "A&&B" to show as written.
QString Escaped(QString s) {
    return s.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// Keys that Text looks up in the string table, so each number must match the table. The collation
// and page range entries hold two lines, which FirstLine and SecondLine take apart.
enum : int {
    IDS_HEADING_PRINT = 1069,
    IDS_COLLATED = 32990,
    IDS_UNCOLLATED = 32991,
    IDS_LANDSCAPE = 32993,
    IDS_PORTRAIT = 32994,
    IDS_ALL_PAGES = 32995,
    IDS_CURRENT_PAGE = 32996,
    IDS_CUSTOM_RANGE = 32997,
    IDS_MARGINS_BUTTON = 62501,
    IDS_HEADING_PRINTER = 62510,
    IDS_HEADING_SETTINGS = 62511,
    IDS_PRINT_BUTTON = 62512,
    IDS_PRINTER_PROPERTIES = 62513,
    IDS_PRINT_TO_FILE = 62514,
    IDS_FROM = 62515,
    IDS_TO = 62516,
    IDS_FONT_SIZE = 62517,
    IDS_POINTS = 62518,
    IDS_PAGE_OF = 62519,
    IDS_ZOOM = 62520,
    IDS_COPIES = 62521,
    IDS_BACK = 62528,
    IDS_PRINTERS = 62529,
    IDS_PAGES = 62530,
    IDS_COLLATE = 62531,
    IDS_ORIENTATION = 62532,
    IDS_PAPERS = 62533,
    IDS_PREVIOUS_PAGE = 62534,
    IDS_NEXT_PAGE = 62535,
    IDS_PREVIEW = 62536,
    IDS_ZOOM_NAME = 62538,
};

// Whole points, as the slider counts them. The view's fonts count in tenths, so sizes are divided
// or multiplied by 10 on the way between the two.
constexpr int kMinFont = 6, kMaxFont = 32;

// "First line\nsecond line" of a gallery entry.
QString FirstLine(const QString& entry) {
    return entry.section(QLatin1Char('\n'), 0, 0);
}
// Everything after the first line break, or an empty string when there is none; SetEntry and
// AddEntry then leave out their separator.
QString SecondLine(const QString& entry) {
    return entry.section(QLatin1Char('\n'), 1);
}

// Shows the current choice on a gallery button, with the second part on a line of its own. The
// description joins the parts with a comma instead, so that it reads as one phrase.
void SetEntry(QToolButton* button, const QString& first, const QString& second,
              const QIcon& icon = {}) {
    button->setText(second.isEmpty() ? first : first + QLatin1Char('\n') + second);
    button->setAccessibleDescription(second.isEmpty() ? first : first + QStringLiteral(", ") + second);
    button->setIcon(icon);
}

// The tab makes Qt place the second part in the menu's shortcut column, at the right of the entry.
// The caller connects the returned action, which the menu owns.
QAction* AddEntry(QMenu* menu, const QString& first, const QString& second,
                  const QIcon& icon = {}) {
    QAction* a = menu->addAction(
        icon, Escaped(first) + (second.isEmpty() ? QString() : QLatin1Char('\t') + second));
    a->setToolTip(second);
    return a;
}

QLabel* Heading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setPointSizeF(f.pointSizeF() * 1.4);
    label->setFont(f);
    return label;
}

}  // namespace

// Turns the request into page numbers. All and Selection both keep the initial span of 1 to
// pageCount; with no pages the result is empty for every range.
QList<int> PrintRequest::Pages(int pageCount, int currentPage) const {
    QList<int> pages;
    int first = 1, last = pageCount;
    if (range == CurrentPage) {
        // The upper bound is at least 1 because std::clamp needs its low bound not to exceed its
        // high one; with no pages this gives page 1, which the loop below then leaves out.
        first = last = std::clamp(currentPage, 1, std::max(1, pageCount));
    } else if (range == Custom) {
        first = std::max(1, fromPage);
        // An empty To field, or one before From, means the From page alone. Of 10 pages, 3 to 5
        // gives 3, 4, 5; 8 to 20 gives 8, 9, 10; 4 with an empty To gives just 4.
        last = toPage == 65535 || toPage < first ? first : std::min(toPage, pageCount);
    }
    // The second condition matters when From lies past the end: page 12 of 10 leaves first and
    // last at 12, and the list stays empty.
    for (int p = first; p <= last && p <= pageCount; ++p) pages.append(p);
    return pages;
}

// Creates the controls first and fills them at the end, because the filling methods write to
// buttons on both sides and ask the preview for its page count.
CBackstagePagePrint::CBackstagePagePrint(QPrinter& printer, CSumvelleView* view,
                                         const PrintRequest& last, QWidget* parent)
    : QWidget(parent), printer_(printer), view_(view), request_(last) {
    setObjectName(QStringLiteral("printPage"));
    setAccessibleName(Text(IDS_HEADING_PRINT));
    setAutoFillBackground(true);
    // Remembered in tenths of a point for the destructor. The 0 used without a view tells it that
    // there is nothing to restore.
    initialFontSize_ = view ? view->fonts().pointSize : 0;

    auto* left = new QWidget(this);
    left->setFixedWidth(330);
    auto* col = new QVBoxLayout(left);
    auto* back =
        new QPushButton(QIcon::fromTheme(QStringLiteral("go-previous")), Text(IDS_BACK), left);
    back->setObjectName(QStringLiteral("printBack"));
    connect(back, &QPushButton::clicked, this, &CBackstagePagePrint::closeRequested);
    col->addWidget(back, 0, Qt::AlignLeft);

    col->addWidget(Heading(Text(IDS_HEADING_PRINT), left));
    auto* printRow = new QHBoxLayout;
    print_ = new QPushButton(QIcon::fromTheme(QStringLiteral("document-print")),
                             Text(IDS_PRINT_BUTTON), left);
    print_->setObjectName(QStringLiteral("printButton"));
    print_->setMinimumHeight(56);
    print_->setAccessibleName(print_->text().remove(QLatin1Char('&')));
    connect(print_, &QPushButton::clicked, this, &CBackstagePagePrint::OnPrint);
    copies_ = new QSpinBox(left);
    copies_->setRange(1, 9999);
    copies_->setValue(std::clamp(last.copies, 1, 9999));
    copies_->setAccessibleName(Text(IDS_COPIES).remove(QLatin1Char(':')));
    auto* copiesLabel = new QLabel(Text(IDS_COPIES), left);
    copiesLabel->setBuddy(copies_);
    printRow->addWidget(print_);
    printRow->addWidget(copiesLabel);
    printRow->addWidget(copies_);
    col->addLayout(printRow);

    col->addWidget(Heading(Text(IDS_HEADING_PRINTER), left));
    printers_ = MakeGallery(Text(IDS_PRINTERS));
    col->addWidget(printers_);
    properties_ = new QPushButton(Text(IDS_PRINTER_PROPERTIES), left);
    connect(properties_, &QPushButton::clicked, this, &CBackstagePagePrint::OnPrinterProperties);
    col->addWidget(properties_, 0, Qt::AlignRight);

    col->addWidget(Heading(Text(IDS_HEADING_SETTINGS), left));
    pages_ = MakeGallery(Text(IDS_PAGES));
    col->addWidget(pages_);
    auto* rangeRow = new QHBoxLayout;
    from_ = new QLineEdit(left);
    to_ = new QLineEdit(left);
    // The upper limit of 65534 keeps 65535 free as the mark for an empty To field.
    for (QLineEdit* e : {from_, to_}) e->setValidator(new QIntValidator(1, 65534, e));
    from_->setAccessibleName(Text(IDS_FROM).remove(QLatin1Char(':')));
    to_->setAccessibleName(Text(IDS_TO).remove(QLatin1Char(':')));
    rangeRow->addWidget(new QLabel(Text(IDS_FROM), left));
    rangeRow->addWidget(from_);
    rangeRow->addWidget(new QLabel(Text(IDS_TO), left));
    rangeRow->addWidget(to_);
    col->addLayout(rangeRow);
    // Typing in either field selects the custom range. textEdited reports only the user's edits,
    // so the setText calls in this class do not switch the range.
    connect(from_, &QLineEdit::textEdited, this, [this] { ChooseRange(PrintRequest::Custom); });
    connect(to_, &QLineEdit::textEdited, this, [this] { ChooseRange(PrintRequest::Custom); });
    collate_ = MakeGallery(Text(IDS_COLLATE));
    QMenu* collateMenu = collate_->menu();
    connect(AddEntry(collateMenu, FirstLine(Text(IDS_COLLATED)), SecondLine(Text(IDS_COLLATED))),
            &QAction::triggered, this, [this] { SetCollate(true); });
    connect(
        AddEntry(collateMenu, FirstLine(Text(IDS_UNCOLLATED)), SecondLine(Text(IDS_UNCOLLATED))),
        &QAction::triggered, this, [this] { SetCollate(false); });
    col->addWidget(collate_);
    orientation_ = MakeGallery(Text(IDS_ORIENTATION));
    connect(AddEntry(orientation_->menu(), Text(IDS_PORTRAIT), {}), &QAction::triggered, this,
            [this] { SetLandscape(false); });
    connect(AddEntry(orientation_->menu(), Text(IDS_LANDSCAPE), {}), &QAction::triggered, this,
            [this] { SetLandscape(true); });
    col->addWidget(orientation_);
    papers_ = MakeGallery(Text(IDS_PAPERS));
    col->addWidget(papers_);

    auto* fontRow = new QHBoxLayout;
    fontSlider_ = new QSlider(Qt::Horizontal, left);
    fontSlider_->setRange(kMinFont, kMaxFont);
    // Tenths become whole points: 105 shows as 10. The value is set before valueChanged is
    // connected, so opening the page leaves the view at its own 105 until a size is chosen.
    fontSlider_->setValue(std::clamp(initialFontSize_ / 10, kMinFont, kMaxFont));
    fontSlider_->setAccessibleName(Text(IDS_FONT_SIZE).remove(QLatin1Char(':')));
    fontLabel_ = new QLabel(WithNumber(IDS_POINTS, fontSlider_->value()), left);
    fontRow->addWidget(new QLabel(Text(IDS_FONT_SIZE), left));
    fontRow->addWidget(fontSlider_);
    fontRow->addWidget(fontLabel_);
    col->addLayout(fontRow);
    // Each size re-lays every page: only where the drag ends, the label follows the drag.
    fontSlider_->setTracking(false);
    // With tracking off, valueChanged waits for the release of the handle, so the label needs
    // sliderMoved to follow the drag.
    connect(fontSlider_, &QSlider::sliderMoved, this,
            [this](int points) { fontLabel_->setText(WithNumber(IDS_POINTS, points)); });
    connect(fontSlider_, &QSlider::valueChanged, this, &CBackstagePagePrint::SetFontSize);
    margins_ = new QPushButton(Text(IDS_MARGINS_BUTTON), left);
    margins_->setObjectName(QStringLiteral("marginsButton"));
    connect(margins_, &QPushButton::clicked, this, &CBackstagePagePrint::OnMargins);
    col->addWidget(margins_);
    col->addStretch(1);

    // The preview with its page buttons and zoom.
    auto* right = new QWidget(this);
    auto* rcol = new QVBoxLayout(right);
    preview_ = new CPrintPreview(printer_, right);
    preview_->setAccessibleName(Text(IDS_PREVIEW));
    // The view's tape in the view's face at the slider's size.
    preview_->makeJob = [this]() -> std::unique_ptr<CSumvelleViewPrint> {
        // The fonts are read anew for each job, so a size given to the view by SetFontSize takes
        // effect at the next preview update. Without a view or document there is no job.
        if (!view_ || !view_->document()) return nullptr;
        const CSumvelleFonts& f = view_->fonts();
        return std::make_unique<CSumvelleViewPrint>(
            view_->document()->tape(), PrintSourceOf(*view_->document(), f.faceName, f.pointSize));
    };
    // A new layout can change the page count, and with it the label, the ranges on offer and the
    // limits of the range fields. The zoom is read back only while fitting, since otherwise the
    // slider is what set it.
    connect(preview_, &CPrintPreview::previewChanged, this, [this] {
        UpdatePageLabel();
        UpdateRangeFields();
        if (preview_->isFitting()) ShowZoom();
    });
    if (view_) {
        // The preview keeps only the page table, which a changed tape makes stale.
        if (CSumvelleDoc* doc = view_->document())
            connect(doc, &CSumvelleDoc::updated, this, [this](int hint) {
                // A moved caret leaves the tape's content alone, so it is the one hint that needs
                // no new layout.
                if (hint != CSumvelleDoc::kHintCaret) RefreshPreview();
            });
        connect(view_, &QObject::destroyed, this, [this] {
            view_ = nullptr;  // a view on its way out lays out nothing
            RefreshPreview();
        });
    }
    rcol->addWidget(preview_, 1);
    auto* bar = new QHBoxLayout;
    previous_ = new QPushButton(QStringLiteral("<"), right);
    next_ = new QPushButton(QStringLiteral(">"), right);
    previous_->setAccessibleName(Text(IDS_PREVIOUS_PAGE));
    next_->setAccessibleName(Text(IDS_NEXT_PAGE));
    pageLabel_ = new QLabel(right);
    pageLabel_->setObjectName(QStringLiteral("pageLabel"));
    connect(previous_, &QPushButton::clicked, this,
            [this] { ShowPage(preview_->currentPage() - 1); });
    connect(next_, &QPushButton::clicked, this, [this] { ShowPage(preview_->currentPage() + 1); });
    zoomSlider_ = new QSlider(Qt::Horizontal, right);
    zoomSlider_->setRange(10, 100);
    zoomSlider_->setFixedWidth(160);
    zoomSlider_->setAccessibleName(Text(IDS_ZOOM_NAME));
    zoomLabel_ = new QLabel(right);
    // The slider counts in percent, the preview in factors: 75 becomes 0.75.
    connect(zoomSlider_, &QSlider::valueChanged, this, [this](int v) {
        preview_->setZoomFactor(v / 100.0);
        zoomLabel_->setText(WithNumber(IDS_ZOOM, v));
    });
    bar->addWidget(previous_);
    bar->addWidget(pageLabel_);
    bar->addWidget(next_);
    bar->addStretch(1);
    bar->addWidget(zoomLabel_);
    bar->addWidget(zoomSlider_);
    rcol->addLayout(bar);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(left);
    layout->addWidget(right, 1);

    // The order matters: FillPrinters makes sure a listed printer is selected, and FillPapers then
    // looks up that printer's papers, here trying to keep the paper already set.
    FillPrinters();
    FillPapers(printer_.pageLayout().pageSize());
    // The pages menu offers no selection, so a remembered one is turned into all pages.
    ChooseRange(request_.range == PrintRequest::Selection ? PrintRequest::All : request_.range);
    // The fields are filled after the range is chosen and without textEdited, so remembered
    // numbers do not turn All into Custom. A To of kEmptyTo leaves its field blank.
    if (request_.fromPage > 0) from_->setText(QString::number(request_.fromPage));
    if (request_.toPage != kEmptyTo) to_->setText(QString::number(request_.toPage));
    UpdateGalleryTexts();
    // Without a view there is no tape to print, so the button starts disabled and OnPrint does
    // nothing.
    const bool usable = view_ != nullptr && !printerList_.isEmpty();
    print_->setEnabled(usable);
    preview_->fitInView();
    preview_->updatePreview();
    ShowZoom();
    UpdatePageLabel();
}

// Carries the zoom from the preview to the slider, the opposite direction to the slider's own
// valueChanged handler.
void CBackstagePagePrint::ShowZoom() {
    if (!zoomSlider_) return;
    // The slider shows the zoom a fit chose without setting it again.
    {
        const QSignalBlocker block(zoomSlider_);
        // A fitted factor of 0.424 shows as 42; factors outside the slider's range stop at 10 or
        // 100.
        zoomSlider_->setValue(std::clamp(qRound(preview_->zoomFactor() * 100), 10, 100));
    }
    // The blocked signal would have updated the label too, so that is done here.
    zoomLabel_->setText(WithNumber(IDS_ZOOM, zoomSlider_->value()));
}

// The size goes back only if the view still exists and its size differs from the one at opening.
// Opened at 110 and moved to 14 points, the view holds 140 and returns to 110; an untouched view
// is not laid out again.
CBackstagePagePrint::~CBackstagePagePrint() {
    if (view_ && initialFontSize_ > 0 && view_->fonts().pointSize != initialFontSize_)
        view_->SetTapeFont(view_->fonts().faceName, initialFontSize_);
}

// Makes a button whose click opens its menu at once. The page is only the first parent: adding the
// button to the left column's layout moves it into that column.
QToolButton* CBackstagePagePrint::MakeGallery(const QString& accessibleName) {
    auto* b = new QToolButton(this);
    b->setAccessibleName(accessibleName);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setPopupMode(QToolButton::InstantPopup);
    b->setIconSize(QSize(32, 32));
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setMenu(new QMenu(b));
    return b;
}

// Lists the printers with print to file below them. Each action carries an index into
// printerList_, so the list and the menu must be rebuilt together.
void CBackstagePagePrint::FillPrinters() {
    printerList_ = InstalledPrinters();
    QMenu* menu = printers_->menu();
    menu->clear();
    for (int i = 0; i < printerList_.size(); ++i) {
        const XPrinterInfo& p = printerList_[i];
        connect(AddEntry(menu, p.DisplayName(), p.StatusText(), p.Icon()), &QAction::triggered,
                this, [this, i] { ChoosePrinter(i); });
    }
    menu->addSeparator();
    printToFile_ = menu->addAction(Text(IDS_PRINT_TO_FILE));
    printToFile_->setCheckable(true);
    printToFile_->setChecked(request_.toFile);
    // Print to file is only noted in the request; the printer itself is not touched here.
    connect(printToFile_, &QAction::toggled, this, [this](bool on) { request_.toFile = on; });
    if (IndexOfPrinter(printerList_, printer_) < 0) {
        // A printer that went away: the default one, else the PDF file.
        int pick = static_cast<int>(printerList_.size()) - 1;
        for (int i = 0; i < printerList_.size(); ++i)
            if (printerList_[i].isDefault) pick = i;
        SelectPrinter(printer_, printerList_[pick]);
    }
}

// Rebuilds the paper menu for the printer now selected and sets the paper, preferring one
// equivalent to keep. Call it after each change of printer, since the old indices belong to the
// previous paperList_.
void CBackstagePagePrint::FillPapers(const QPageSize& keep) {
    const int printer = IndexOfPrinter(printerList_, printer_);
    paperList_ = printer >= 0 ? PapersOf(printerList_[printer]) : QList<XPaperInfo>{};
    QMenu* menu = papers_->menu();
    menu->clear();
    int chosen = -1;
    for (int i = 0; i < paperList_.size(); ++i) {
        const XPaperInfo& p = paperList_[i];
        // Papers are compared by equivalence, so the same sheet under another name still matches;
        // the first match wins.
        if (chosen < 0 && p.pageSize.isEquivalentTo(keep)) chosen = i;
        connect(AddEntry(menu, p.paperName, p.SizeText(), p.Icon()), &QAction::triggered, this,
                [this, i] { ChoosePaper(i); });
    }
    if (chosen >= 0) {
        printer_.setPageSize(paperList_[chosen].pageSize);
    } else if (!paperList_.isEmpty()) {
        // The new printer does not offer the previous paper: its own choice.
        printer_.setPageSize(
            printer >= 0 && !printerList_[printer].isPdf
                ? QPrinterInfo::printerInfo(printerList_[printer].printerName).defaultPageSize()
                : LocaleDefaultPaper());
    }
    // Done after the paper is set, as in ChoosePaper, so that the zero margins apply to the layout
    // with the new paper.
    printer_.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

// Rebuilt whenever the page label is updated, because the choices depend on the page count: a
// single page offers only all pages. The range already chosen in request_ stays as it is.
void CBackstagePagePrint::FillPages() {
    QMenu* menu = pages_->menu();
    menu->clear();
    connect(AddEntry(menu, FirstLine(Text(IDS_ALL_PAGES)), SecondLine(Text(IDS_ALL_PAGES))),
            &QAction::triggered, this, [this] { ChooseRange(PrintRequest::All); });
    // A selection is never offered: pages are laid out for the whole tape.
    if (preview_->pageCount() > 1) {
        connect(
            AddEntry(menu, FirstLine(Text(IDS_CURRENT_PAGE)), SecondLine(Text(IDS_CURRENT_PAGE))),
            &QAction::triggered, this, [this] { ChooseRange(PrintRequest::CurrentPage); });
        connect(
            AddEntry(menu, FirstLine(Text(IDS_CUSTOM_RANGE)), SecondLine(Text(IDS_CUSTOM_RANGE))),
            &QAction::triggered, this, [this] { ChooseRange(PrintRequest::Custom); });
    }
}

// Writes the current state onto the gallery buttons and the properties button. Paper and
// orientation are read from the printer, not from the last click, so changes made in the printer's
// own dialog show as well.
void CBackstagePagePrint::UpdateGalleryTexts() {
    const int printer = IndexOfPrinter(printerList_, printer_);
    if (printer >= 0) {
        const XPrinterInfo& p = printerList_[printer];
        SetEntry(printers_, p.DisplayName(), p.StatusText(), p.Icon());
    }
    properties_->setEnabled(printer >= 0);
    // Selection has no text of its own here and shows as all pages.
    const int rangeText = request_.range == PrintRequest::CurrentPage ? IDS_CURRENT_PAGE
                          : request_.range == PrintRequest::Custom    ? IDS_CUSTOM_RANGE
                                                                      : IDS_ALL_PAGES;
    SetEntry(pages_, FirstLine(Text(rangeText)), SecondLine(Text(rangeText)));
    const int collate = request_.collate ? IDS_COLLATED : IDS_UNCOLLATED;
    SetEntry(collate_, FirstLine(Text(collate)), SecondLine(Text(collate)));
    const bool landscape = printer_.pageLayout().orientation() == QPageLayout::Landscape;
    SetEntry(orientation_, Text(landscape ? IDS_LANDSCAPE : IDS_PORTRAIT), {});
    const QPageSize size = printer_.pageLayout().pageSize();
    for (const XPaperInfo& p : paperList_)
        if (p.pageSize.isEquivalentTo(size)) SetEntry(papers_, p.paperName, p.SizeText(), p.Icon());
}

// Fills the two placeholders in turn: the first %d by its position, then the one that is left. On
// page 2 of 7 a plain replace would put 2 in both places.
void CBackstagePagePrint::UpdatePageLabel() {
    const int current = preview_->currentPage(), count = preview_->pageCount();
    pageLabel_->setText(
        Text(IDS_PAGE_OF)
            .replace(Text(IDS_PAGE_OF).indexOf(QLatin1String("%d")), 2, QString::number(current))
            .replace(QStringLiteral("%d"), QString::number(count)));
    previous_->setEnabled(current > 1);
    next_->setEnabled(current < count);
    // The page count may have passed one in either direction, which adds or removes the current
    // page and custom entries.
    FillPages();
}

// Lowers numbers past the end and never raises any: when 12 pages shrink to 8, a range of 3 to 12
// becomes 3 to 8. An empty field fails to parse and stays empty, which keeps its meaning in
// Request.
void CBackstagePagePrint::UpdateRangeFields() {
    // Keep a custom range inside the pages the tape now has.
    const int count = std::max(1, preview_->pageCount());
    bool ok = false;
    const int from = from_->text().toInt(&ok);
    if (ok && from > count) from_->setText(QString::number(count));
    const int to = to_->text().toInt(&ok);
    if (ok && to > count) to_->setText(QString::number(count));
}

// The label comes second because it reads the page count of the new layout.
void CBackstagePagePrint::RefreshPreview() {
    preview_->updatePreview();
    UpdatePageLabel();
}

// The page buttons pass the current page plus or minus one; a number outside the pages is ignored.
void CBackstagePagePrint::ShowPage(int page) {
    if (page < 1 || page > preview_->pageCount()) return;
    preview_->setCurrentPage(page);
    UpdatePageLabel();
}

// Serves both the slider and direct callers. A direct call with another size only moves the
// slider, whose valueChanged calls back with the same size, so the view is resized once. A request
// for 40 is limited to 32.
void CBackstagePagePrint::SetFontSize(int points) {
    points = std::clamp(points, kMinFont, kMaxFont);
    if (fontSlider_->value() != points) {
        fontSlider_->setValue(points);  // comes back here
        return;
    }
    fontLabel_->setText(WithNumber(IDS_POINTS, points));
    // The view must have the new size before the refresh, because makeJob takes the size from the
    // view: 12 points are passed as 120.
    if (view_) view_->SetTapeFont(view_->fonts().faceName, points * 10);
    RefreshPreview();
    UpdateRangeFields();
}

// Switches printers while keeping the user's paper and orientation. Both are saved first, since
// selecting another printer may replace the page layout.
void CBackstagePagePrint::ChoosePrinter(int index) {
    if (index < 0 || index >= printerList_.size()) return;
    if (index == IndexOfPrinter(printerList_, printer_)) return;
    const QPageSize keep = printer_.pageLayout().pageSize();
    const QPageLayout::Orientation orientation = printer_.pageLayout().orientation();
    SelectPrinter(printer_, printerList_[index]);
    // Reads the papers of the printer just selected, so it must follow SelectPrinter; if keep is
    // not offered, another paper is set.
    FillPapers(keep);
    printer_.setPageOrientation(orientation);
    UpdateGalleryTexts();
    RefreshPreview();
}

void CBackstagePagePrint::ChoosePaper(int index) {
    if (index < 0 || index >= paperList_.size()) return;
    printer_.setPageSize(paperList_[index].pageSize);
    printer_.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    UpdateGalleryTexts();
    RefreshPreview();
}

// No refresh is needed, as the preview shows the whole tape whatever range is printed.
void CBackstagePagePrint::ChooseRange(PrintRequest::Range range) {
    request_.range = range;
    UpdateGalleryTexts();
}

// Turning the sheet changes how much fits on a page, so the preview is laid out again.
void CBackstagePagePrint::SetLandscape(bool landscape) {
    printer_.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    UpdateGalleryTexts();
    RefreshPreview();
}

// Kept in both the request and the printer. The order of copies does not affect the preview.
void CBackstagePagePrint::SetCollate(bool collate) {
    request_.collate = collate;
    printer_.setCollateCopies(collate);
    UpdateGalleryTexts();
}

// Combines the stored choices with what the controls hold now. From 3 with an empty To gives 3 and
// kEmptyTo, which Pages reads as page 3 alone; an empty From counts as 1.
PrintRequest CBackstagePagePrint::Request() const {
    PrintRequest r = request_;
    r.copies = std::max(1, copies_->value());
    bool ok = false;
    const int from = from_->text().toInt(&ok);
    r.fromPage = ok ? from : 1;
    const int to = to_->text().toInt(&ok);
    r.toPage = ok ? to : kEmptyTo;
    return r;
}

void CBackstagePagePrint::OnPrint() {
    if (!print_->isEnabled()) return;
    PrintRequest r = Request();
    // The page gives the view its size back when it closes; the print keeps the slider's.
    r.pointSize = view_ ? view_->fonts().pointSize : 0;
    // The current page is known only to this preview, so it is fixed as a custom range before the
    // request leaves: on page 4, both ends become 4. r is a copy, so the page itself still has the
    // current page chosen.
    if (r.range == PrintRequest::CurrentPage) {
        r.fromPage = r.toPage = preview_->currentPage();
        r.range = PrintRequest::Custom;
    }
    emit printRequested(r);
}

// The wait cursor covers only the creation of the dialog and is restored before it runs, so the
// user does not work in it under a busy pointer.
void CBackstagePagePrint::OnPrinterProperties() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QPageSetupDialog dialog(&printer_, this);
    QApplication::restoreOverrideCursor();
    if (dialog.exec() != QDialog::Accepted) return;
    // The dialog edits the same printer in place, so its paper is passed as the one to keep, and
    // the menu and button texts are brought up to date.
    FillPapers(printer_.pageLayout().pageSize());
    UpdateGalleryTexts();
    RefreshPreview();
}

// The margins dialog stores its values when accepted; after a cancel nothing has changed and the
// preview is left alone.
void CBackstagePagePrint::OnMargins() {
    bool accepted = false;
    if (runPageSetup) {
        accepted = runPageSetup();
    } else {
        CPrintDialogPageSetup dialog(this);
        accepted = dialog.exec() == QDialog::Accepted;
    }
    if (accepted) RefreshPreview();
}

// Escape closes the page just as the back button does and goes no further; other keys take the
// usual path.
void CBackstagePagePrint::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        emit closeRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}
