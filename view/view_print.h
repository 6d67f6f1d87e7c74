#pragma once
// Turns one tape into printed pages: word-wrapped rows in the tape's fonts and
// colours, separator rules as thin triple bars, operand numbers in the left
// margin, and a header and a footer built from templates with placeholders.
// One walk over the rows serves pagination and drawing, so a page draws exactly
// the rows that pagination gave it. All lengths are device pixels.

#include <QDateTime>
#include <QFont>
#include <QList>
#include <QString>
#include <functional>
#include <string_view>
#include <vector>

#include "view/tape_fonts.h"
#include "view/tape_renderer.h"

class CSumvelleDoc;
class QPainter;
class QPaintDevice;
class QPrinter;

namespace sv {
class Tape;
class TapeLine;
}  // namespace sv

struct PageStart {
    int line = 0;
    int token = 0;
    int offset = 0;  // above 0 when a wrapped token continues on the page
    friend bool operator==(const PageStart&, const PageStart&) = default;
};

struct HeaderFooterParts {
    QString left;
    QString center;
    QString right;
    QDateTime stamp;  // when the parts were made, i.e. when the job began
};

// "&l", "&c", "&r" switch the part that further text goes to; the centre first.
HeaderFooterParts SplitTemplate(const QString& templ,
                                const QDateTime& stamp = QDateTime::currentDateTime());

// What a print of one tape needs besides the tape.
struct PrintSource {
    QString path;  // for "&f" and "&g": the file's path, the Scratchpad's title
    QString faceName;
    int pointSize = 120;  // tenths of a point, as on the screen
    TapeColors colors;
};

// The settings a job reads when it begins (margins in inches).
struct PrintOptions {
    double marginLeft = 0.75;
    double marginTop = 1.0;
    double marginRight = 0.75;
    double marginBottom = 1.0;
    bool printHeader = true;
    bool printFooter = true;
    QString header;
    QString footer;
    static PrintOptions FromSettings();
};

// The row geometry pagination and drawing share.
struct PrintGeometry {
    int lineHeight = 0;
    int charWidth = 1;
    int descent = 0;
    int t = 1;  // rule thickness
    int separatorRowHeight = 7;
    int headerLineHeight = 0;
    int gap = 2;
    int printableWidth = 0;
    int printableHeight = 0;
    int pageWidth = 0;
    int pageHeight = 0;
    int left = 0, top = 0, right = 0, bottom = 0;
    bool header = false;
    bool footer = false;
    // Height above the tape (and below it) that a header (footer) takes.
    int BandHeight() const { return lineHeight + gap + t + headerLineHeight; }
};

class CSumvelleViewPrint {
public:
    CSumvelleViewPrint(const sv::Tape& tape, PrintSource source);
    ~CSumvelleViewPrint();

    // Before a job: a real print (not a preview) of a tape with errors asks 1009;
    // false when the user declines, which cancels the job.
    bool OnPreparePrinting(bool preview) const;

    // Fonts, margins, header and footer parts, geometry and the page table for a
    // device (a printer, or any device with a resolution and a size). False when the
    // device has no usable size or resolution.
    bool OnBeginPrinting(const QPaintDevice& device,
                         const PrintOptions& options = PrintOptions::FromSettings());
    // Draws page p (1-based) with the painter's origin at the paper's corner.
    void OnPrint(QPainter& painter, int page) const;
    void OnEndPrinting();

    // Pages of the tape on the device: a dry run of begin and end; -1 when the
    // device cannot be laid out on.
    int CountPages(const QPaintDevice& device,
                   const PrintOptions& options = PrintOptions::FromSettings());
    int pageCount() const { return static_cast<int>(pages_.size()); }
    const std::vector<PageStart>& pages() const { return pages_; }
    const PrintGeometry& geometry() const { return geo_; }
    const CSumvelleFonts& printFonts() const { return fonts_; }

    // Lays out rows with a given geometry instead of a device (tests, and begin).
    void Paginate(const PrintGeometry& geometry);

    // How many characters of text (the token's text from the current offset) go on
    // the row at x; 0 moves the token to the next row.
    int FitCharacters(int x, std::u16string_view text, const sv::TapeLine& line,
                      int tokenIndex) const;

    // One row piece: count characters of a token from offset at (x, y).
    struct Piece {
        int line = 0, token = 0, offset = 0, count = 0, x = 0, y = 0;
        bool lineStart = false;  // the line's first row (operand numbers go there)
        bool rule = false;
        bool ruleEndsLine = false;
    };

    // Rows of one page from start; calls visit for each piece (may be empty) and
    // returns where the next page begins (line == LineCount at the end of the tape).
    PageStart WalkPage(PageStart start, const std::function<void(const Piece&)>& visit) const;

    QString ExpandPlaceholders(const QString& part, int page, int pageCount) const;

private:
    void DrawBand(QPainter& painter, const HeaderFooterParts& parts, int top, int barY,
                  int page) const;

    const sv::Tape& tape_;
    PrintSource source_;
    std::vector<PageStart> pages_;
    CSumvelleFonts fonts_;
    HeaderFooterParts headerParts_;
    HeaderFooterParts footerParts_;
    QFont headerFont_;
    PrintGeometry geo_;
};

// Replaces the placeholders of a header or footer part; see the table in the source.
QString ExpandPlaceholders(const QString& part, const QDateTime& stamp, int page, int pageCount,
                           const QString& path);

// The logged-on user's name and the computer's name, at most 256 characters each.
QString PrintUserName();
QString PrintComputerName();

// A rule token of a separator line: at least 6 characters, the 2nd to 6th "-".
bool IsRuleToken(std::u16string_view text);


// What a print of the document needs: its path (the Scratchpad's title), the face
// and size to print in, and the colours of the settings.
PrintSource PrintSourceOf(const CSumvelleDoc& doc, const QString& face, int pointSize);

// Prints the pages (1-based, in order) of a begun job, copies times; the printer
// makes the copies when it can. False when the printer cannot be written.
bool PrintPages(QPrinter& printer, const CSumvelleViewPrint& job, const QList<int>& pages,
                int copies, bool collate);
