#pragma once
// The printers and papers the print page offers. Printers come from the system's
// print service (QPrinterInfo); a "PDF file" entry stands for the always-present
// PDF printer and is the one to use when no printer is installed.

#include <QIcon>
#include <QList>
#include <QPageSize>
#include <QString>
#include <QStringList>
#include <cstdint>

class QPrinter;

// Status flags as the print spooler reports them; one bit each, in table order.
enum PrinterStatusFlag : std::uint32_t {
    kStatusBusy = 1u << 0,
    kStatusDoorOpen = 1u << 1,
    kStatusError = 1u << 2,
    kStatusInitializing = 1u << 3,
    kStatusIoActive = 1u << 4,
    kStatusManualFeed = 1u << 5,
    kStatusNoToner = 1u << 6,
    kStatusNotAvailable = 1u << 7,
    kStatusOffline = 1u << 8,
    kStatusOutOfMemory = 1u << 9,
    kStatusOutputBinFull = 1u << 10,
    kStatusPagePunt = 1u << 11,
    kStatusPaperJam = 1u << 12,
    kStatusPaperOut = 1u << 13,
    kStatusPaperProblem = 1u << 14,
    kStatusPaused = 1u << 15,
    kStatusPendingDeletion = 1u << 16,
    kStatusPrinting = 1u << 17,
    kStatusProcessing = 1u << 18,
    kStatusTonerLow = 1u << 19,
    kStatusUserIntervention = 1u << 20,
    kStatusWaiting = 1u << 21,
    kStatusWarmingUp = 1u << 22,
    kStatusServerUnknown = 1u << 23,
    kStatusPowerSave = 1u << 24,
    kStatusOtherReason = 1u << 31,  // set, but none of the known ones
};

// The status text of a printer: the texts of its set flags joined by "; ",
// "Ready" (or "Offline" when it works offline) without flags, "Status Unknown"
// when only unknown flags are set.
QString PrinterStatusText(std::uint32_t flags, bool workOffline = false);

// The flags for a print service state (QPrint::DeviceState) and its reasons
// (IPP printer-state-reasons keywords, when known).
std::uint32_t PrinterStatusFlags(int deviceState, const QStringList& reasons = {});

struct XPrinterInfo {
    QString serverName;   // empty for a local printer
    QString printerName;  // empty for the PDF file entry
    QString portName;
    QString driverName;
    bool isDefault = false;
    bool isPdf = false;
    std::uint32_t status = 0;
    QString DisplayName() const;  // "%s on %s" for a printer shared by a server
    QString StatusText() const { return isPdf ? QString() : PrinterStatusText(status); }
    QIcon Icon() const;
};

struct XPaperInfo {
    int paperId = 0;  // the standard paper number (A4 9, Letter 1), 0 for others
    QString paperName;
    int width = 0;  // tenths of a millimetre
    int height = 0;
    QPageSize pageSize;
    QString SizeText() const;  // "%g cm x %g cm"
    QIcon Icon() const;
};

// Installed printers, then the PDF file entry.
QList<XPrinterInfo> InstalledPrinters();
// The papers a printer offers (the common sizes for the PDF file entry).
QList<XPaperInfo> PapersOf(const XPrinterInfo& printer);
// Points the printer at an entry (a device or PDF output).
void SelectPrinter(QPrinter& printer, const XPrinterInfo& info);
// The entry the printer stands on; -1 when none matches.
int IndexOfPrinter(const QList<XPrinterInfo>& printers, const QPrinter& printer);
// The default paper of the locale: Letter where the U.S. system is used, else A4.
QPageSize LocaleDefaultPaper();
// A printer with the default device (or PDF output), the locale's paper and no
// margins of its own: the settings' margins are measured from the paper's edge.
void PrepareDefaultPrinter(QPrinter& printer);
