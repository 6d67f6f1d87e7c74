/*
 * Lists printers and their papers for display and applies a choice to a QPrinter.
 * InstalledPrinters turns what Qt reports into XPrinterInfo records and adds a PDF entry; PapersOf
 * and SelectPrinter take such a record, and IndexOfPrinter finds the one that matches a printer's
 * present setup. Printer states and reason keywords are first reduced to status flags, which
 * PrinterStatusText then turns into text from the string table. There is no shared mutable state:
 * each call asks Qt again.
 */
#include "view/printer_list.h"

#include <QApplication>
#include <QLocale>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStyle>

#include "resources/string_table.h"

namespace {

QString Text(int id) {
    return QString::fromStdU16String(sv::strings::Get(id));
}

// Status flags in the order their texts are listed, with their texts.
struct StatusText {
    std::uint32_t flag;
    int textId;
};
// The row order is the order of the texts in the result, whatever the flags' values.
// kStatusOtherReason has no row, so on its own it ends up as the unknown text.
constexpr StatusText kStatusTexts[] = {
    {kStatusBusy, 33000},         {kStatusDoorOpen, 33001},        {kStatusError, 33002},
    {kStatusInitializing, 33003}, {kStatusIoActive, 33024},        {kStatusManualFeed, 33004},
    {kStatusNoToner, 33005},      {kStatusNotAvailable, 33006},    {kStatusOffline, 33007},
    {kStatusOutOfMemory, 33025},  {kStatusOutputBinFull, 33008},   {kStatusPagePunt, 33009},
    {kStatusPaperJam, 33010},     {kStatusPaperOut, 33011},        {kStatusPaperProblem, 33012},
    {kStatusPaused, 33013},       {kStatusPendingDeletion, 33014}, {kStatusPrinting, 33015},
    {kStatusProcessing, 33016},   {kStatusTonerLow, 33017},        {kStatusUserIntervention, 33018},
    {kStatusWaiting, 33019},      {kStatusWarmingUp, 33020},       {kStatusServerUnknown, 33021},
    {kStatusPowerSave, 33022},
};
constexpr int kReady = 32999;
constexpr int kStatusUnknown = 33023;
constexpr int kPrinterOnServer = 32988;
constexpr int kPaperSize = 32989;
constexpr int kPdfFile = 62500;

// What the print service's state says; the reasons (IPP keywords) add detail
// where the service reports them.
struct StateFlags {
    int state;
    std::uint32_t flags;
};
constexpr StateFlags kStateFlags[] = {
    {QPrinter::Idle, 0},
    {QPrinter::Active, kStatusPrinting},
    {QPrinter::Aborted, kStatusPaused},
    {QPrinter::Error, kStatusError},
};
struct ReasonFlag {
    const char* keyword;
    std::uint32_t flag;
};
// Keywords are compared whole, after PrinterStatusFlags has cut off the severity suffix, so they
// are listed without one. Several keywords may share a flag.
constexpr ReasonFlag kReasonFlags[] = {
    {"door-open", kStatusDoorOpen},
    {"media-jam", kStatusPaperJam},
    {"media-empty", kStatusPaperOut},
    {"media-needed", kStatusPaperOut},
    {"toner-empty", kStatusNoToner},
    {"marker-supply-empty", kStatusNoToner},
    {"toner-low", kStatusTonerLow},
    {"marker-supply-low", kStatusTonerLow},
    {"offline", kStatusOffline},
    {"shutdown", kStatusNotAvailable},
    {"output-area-full", kStatusOutputBinFull},
    {"paused", kStatusPaused},
    {"moving-to-paused", kStatusPaused},
    {"connecting-to-device", kStatusInitializing},
    {"timed-out", kStatusNotAvailable},
    {"spool-area-full", kStatusOutOfMemory},
    {"cover-open", kStatusDoorOpen},
    {"input-tray-missing", kStatusPaperProblem},
    {"warming-up", kStatusWarmingUp},
    {"power-save", kStatusPowerSave},
};

// The explicit numbers take precedence; other sizes, B5 for example, get the number Qt knows for
// them.
int PaperIdOf(const QPageSize& size) {
    // Standard paper numbers of the sizes that have an icon of their own.
    switch (size.id()) {
        case QPageSize::Letter:
            return 1;
        case QPageSize::Tabloid:
            return 3;
        case QPageSize::Legal:
            return 5;
        case QPageSize::Executive:
            return 7;
        case QPageSize::A3:
            return 8;
        case QPageSize::A4:
            return 9;
        case QPageSize::A5:
            return 11;
        default:
            return size.windowsId();
    }
}

}  // namespace

QString PrinterStatusText(std::uint32_t flags, bool workOffline) {
    // workOffline counts only when no flag is set; with flags present the text comes from them
    // alone.
    if (flags == 0) return Text(workOffline ? 33007 : kReady);
    QStringList parts;
    for (const StatusText& s : kStatusTexts)
        if (flags & s.flag) parts.append(Text(s.textId));
    // Paper jam and offline together give texts 33007 and 33010 joined by "; ", in table order. A
    // flag without a row is left out, and if no text remains the status is reported as unknown.
    return parts.isEmpty() ? Text(kStatusUnknown) : parts.join(QStringLiteral("; "));
}

std::uint32_t PrinterStatusFlags(int deviceState, const QStringList& reasons) {
    // Holds for a state missing from the table. A match replaces it rather than adding to it, so
    // an idle printer starts from 0.
    std::uint32_t flags = kStatusOtherReason;
    for (const StateFlags& s : kStateFlags)
        if (s.state == deviceState) flags = s.flags;
    // Iterates over copies because the suffix is cut off in place. An idle printer with
    // "media-jam-error" yields kStatusPaperJam, and an active one with "toner-low-warning" yields
    // kStatusPrinting and kStatusTonerLow.
    for (QString reason : reasons) {
        // "-report" and "-warning" suffixes name the same condition.
        for (const char* suffix : {"-report", "-warning", "-error"})
            if (reason.endsWith(QLatin1String(suffix)))
                reason.chop(static_cast<int>(qstrlen(suffix)));
        if (reason == QLatin1String("none") || reason.isEmpty()) continue;
        bool known = false;
        for (const ReasonFlag& r : kReasonFlags)
            if (reason == QLatin1String(r.keyword)) {
                flags |= r.flag;
                known = true;
            }
        // An unrecognised reason still makes the flags nonzero, so the printer is not shown as
        // ready.
        if (!known) flags |= kStatusOtherReason;
    }
    return flags;
}

QString XPrinterInfo::DisplayName() const {
    // The PDF entry carries no printer name, so it is tested first and named from the string
    // table.
    if (isPdf) return Text(kPdfFile);
    if (serverName.isEmpty()) return printerName;
    return Text(kPrinterOnServer)
        .replace(QStringLiteral("%s"), printerName)
        .replace(QStringLiteral("%s"), serverName);
}

// Falls back step by step where the icon theme lacks a name: PDF tries its own icon, then the save
// icon; a printer with a server tries the network icon, then the plain printer. The last resort is
// an icon of the application style.
QIcon XPrinterInfo::Icon() const {
    const QIcon fallback = QApplication::style()->standardIcon(QStyle::SP_FileDialogDetailedView);
    if (isPdf)
        return QIcon::fromTheme(QStringLiteral("application-pdf"),
                                QIcon::fromTheme(QStringLiteral("document-save"), fallback));
    const QIcon printer = QIcon::fromTheme(QStringLiteral("printer"), fallback);
    if (!serverName.isEmpty()) return QIcon::fromTheme(QStringLiteral("printer-network"), printer);
    return printer;
}

QString XPaperInfo::SizeText() const {
    QString s = Text(kPaperSize);
    // The template needs two "%g". Each step replaces the first one left, so width must come
    // before height. Sizes are in tenths of a millimetre and shown in centimetres with up to four
    // significant digits: 2159 becomes 21.59, and 2970 becomes 29.7, with the system locale's
    // decimal sign.
    s.replace(s.indexOf(QLatin1String("%g")), 2, QLocale::system().toString(width / 100.0, 'g', 4));
    s.replace(s.indexOf(QLatin1String("%g")), 2,
              QLocale::system().toString(height / 100.0, 'g', 4));
    return s;
}

QIcon XPaperInfo::Icon() const {
    return QIcon::fromTheme(QStringLiteral("document-page-setup"),
                            QApplication::style()->standardIcon(QStyle::SP_FileIcon));
}

QList<XPrinterInfo> InstalledPrinters() {
    QList<XPrinterInfo> list;
    const QString defaultName = QPrinterInfo::defaultPrinterName();
    for (const QPrinterInfo& p : QPrinterInfo::availablePrinters()) {
        XPrinterInfo info;
        info.printerName = p.printerName();
        info.portName = p.location();
        info.driverName = p.makeAndModel();
        info.isDefault = p.printerName() == defaultName;
        // Qt's location text serves as the server name too, but only for remote printers; a
        // nonempty serverName is what DisplayName and Icon go by.
        if (p.isRemote()) info.serverName = p.location();
        // Only the state is passed, so the reason keywords play no part in this list.
        info.status = PrinterStatusFlags(p.state());
        list.append(info);
    }
    // Appended last in every case, so the list has an entry even on a system without printers.
    XPrinterInfo pdf;
    pdf.isPdf = true;
    list.append(pdf);
    return list;
}

QList<XPaperInfo> PapersOf(const XPrinterInfo& printer) {
    QList<QPageSize> sizes;
    if (!printer.isPdf) sizes = QPrinterInfo::printerInfo(printer.printerName).supportedPageSizes();
    // Reached for PDF as well as for a printer that reports no sizes or is no longer found, so the
    // result is never empty.
    if (sizes.isEmpty())
        for (QPageSize::PageSizeId id :
             {QPageSize::A3, QPageSize::A4, QPageSize::A5, QPageSize::B5, QPageSize::Letter,
              QPageSize::Legal, QPageSize::Executive, QPageSize::Tabloid})
            sizes.append(QPageSize(id));
    QList<XPaperInfo> papers;
    for (const QPageSize& s : sizes) {
        const QSizeF mm = s.size(QPageSize::Millimeter);
        // Rounded to whole tenths of a millimetre: Letter, 215.9 x 279.4 mm, is stored as 2159 x
        // 2794. The QPageSize itself is kept alongside.
        papers.append(XPaperInfo{PaperIdOf(s), s.name(), qRound(mm.width() * 10),
                                 qRound(mm.height() * 10), s});
    }
    return papers;
}

void SelectPrinter(QPrinter& printer, const XPrinterInfo& info) {
    if (info.isPdf) {
        printer.setOutputFormat(QPrinter::PdfFormat);
    } else {
        printer.setOutputFormat(QPrinter::NativeFormat);
        printer.setPrinterName(info.printerName);
    }
    // Set for both kinds of output, so that painting starts at the corner of the sheet instead of
    // at the printable area.
    printer.setFullPage(true);
}

// All PDF setups match the PDF entry regardless of name, while a native printer must match by
// name. The result is -1 when the printer is not in the list.
int IndexOfPrinter(const QList<XPrinterInfo>& printers, const QPrinter& printer) {
    for (int i = 0; i < printers.size(); ++i) {
        const XPrinterInfo& p = printers[i];
        if (printer.outputFormat() == QPrinter::PdfFormat
                ? p.isPdf
                : (!p.isPdf && p.printerName == printer.printerName()))
            return i;
    }
    return -1;
}

QPageSize LocaleDefaultPaper() {
    // Only the US system selects Letter; metric locales and those with the UK imperial system get
    // A4.
    return QPageSize(QLocale::system().measurementSystem() == QLocale::ImperialUSSystem
                         ? QPageSize::Letter
                         : QPageSize::A4);
}

void PrepareDefaultPrinter(QPrinter& printer) {
    const QString name = QPrinterInfo::defaultPrinterName();
    // Without a default printer the output goes to PDF, where the paper is chosen by locale; with
    // one, the page size is left as it is.
    if (name.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setPageSize(LocaleDefaultPaper());
    } else {
        printer.setPrinterName(name);
    }
    // Full page mode has to come before the margins: in standard mode Qt refuses margins below the
    // printer's minimum, and zero could be rejected.
    printer.setFullPage(true);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}
