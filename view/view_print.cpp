/*
 * Breaks the lines of a tape into rows and pages for a paint device and draws them with optional
 * header and footer bands. OnBeginPrinting must come first: it measures the device, sets up fonts
 * and geometry and has Paginate store where each page starts. OnPrint then walks one page again
 * from its stored start and paints the pieces it is handed. Counting and painting share WalkPage,
 * so their page breaks agree as long as tape and geometry stay the same. The functions outside the
 * class fill in the band templates, collect the print source and send the pages to the printer in
 * copy order.
 */
#include "view/view_print.h"

#include <pwd.h>
#include <unistd.h>

#include <QDir>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLocale>
#include <QPaintDevice>
#include <QPainter>
#include <QPrinter>
#include <QScreen>
#include <QSysInfo>
#include <algorithm>
#include <cmath>

#include "document/qt/sumvelle_doc.h"
#include "engine/tape.h"
#include "platform/msgbox.h"
#include "settings/config.h"

using sv::LineKind;
using sv::TokenType;

namespace {

constexpr int kNameLimit = 256;
constexpr int kTextErrorsPrintAnyway = 1009;
const QColor kOperandPrint(96, 96, 96);
const QColor kRuleDark(64, 64, 64);
const QColor kRuleLight(144, 144, 144);

bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}

double ScreenDpiY() {
    if (auto* screen = QGuiApplication::primaryScreen()) {
        const double dpi = screen->logicalDotsPerInchY();
        if (dpi > 0) return dpi;
    }
    return 96.0;
}

// The first two characters of the text that follows token ti on its line.
std::u16string FollowingText(const sv::TapeLine& line, int ti) {
    std::u16string out;
    // The next token may hold just one character, so text is gathered across tokens until there
    // are two.
    for (size_t k = static_cast<size_t>(ti) + 1; k < line.tokens.size() && out.size() < 2; ++k)
        out += line.TextOf(line.tokens[k]).substr(0, 2 - out.size());
    return out;
}

// Punctuation after a comment that must not be separated from its last word.
int KeptPunctuation(const sv::TapeLine& line, int ti) {
    if (line.tokens[static_cast<size_t>(ti)].Type() != TokenType::Comment) return 0;
    const std::u16string next = FollowingText(line, ti);
    if (next.empty()) return 0;
    // A following "'s" counts as two characters that stay with the word, any other apostrophe as
    // one.
    if (next[0] == u'\'') return next.size() > 1 && (next[1] == u's' || next[1] == u'S') ? 2 : 1;
    return std::u16string_view(u"!\",-.:;?\u00BF").find(next[0]) != std::u16string_view::npos ? 1
                                                                                              : 0;
}

QString Limited(QString name) {
    if (name.size() > kNameLimit) name.truncate(kNameLimit);
    return name;
}

}  // namespace

// The first character is not looked at; the next five must be hyphens. Six hyphens pass, five fail
// on length alone.
bool IsRuleToken(std::u16string_view text) {
    return text.size() >= 6 &&
           std::all_of(text.begin() + 1, text.begin() + 6, [](char16_t c) { return c == u'-'; });
}

PrintOptions PrintOptions::FromSettings() {
    const sv::CConfig& c = sv::Config();
    PrintOptions o;
    o.marginLeft = c.PrintMarginLeft;
    o.marginTop = c.PrintMarginTop;
    o.marginRight = c.PrintMarginRight;
    o.marginBottom = c.PrintMarginBottom;
    o.printHeader = c.PrintHeader;
    o.printFooter = c.PrintFooter;
    o.header = c.Header;
    o.footer = c.Footer;
    return o;
}

// The account's password entry comes first; the USER variable is used only when that gives no
// name.
QString PrintUserName() {
    QString name;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name)
        name = QString::fromLocal8Bit(pw->pw_name);
    if (name.isEmpty()) name = qEnvironmentVariable("USER");
    return Limited(name);
}

QString PrintComputerName() {
    return Limited(QSysInfo::machineHostName());
}

// Text before the first position code belongs to the center. "&lPage &p&rEnd" gives "Page &p" on
// the left and "End" on the right; codes other than l, c and r stay in the text for
// ExpandPlaceholders.
HeaderFooterParts SplitTemplate(const QString& templ, const QDateTime& stamp) {
    HeaderFooterParts parts;
    parts.stamp = stamp;
    QString* current = &parts.center;
    for (qsizetype i = 0; i < templ.size(); ++i) {
        if (templ[i] == u'&' && i + 1 < templ.size()) {
            const QChar code = templ[i + 1];
            QString* target = code == u'l'   ? &parts.left
                              : code == u'c' ? &parts.center
                              : code == u'r' ? &parts.right
                                             : nullptr;
            if (target) {
                current = target;
                ++i;
                continue;
            }
        }
        current->append(templ[i]);
    }
    return parts;
}

QString ExpandPlaceholders(const QString& part, const QDateTime& stamp, int page, int pageCount,
                           const QString& path) {
    QString out;
    const QLocale locale = QLocale::system();
    for (qsizetype i = 0; i < part.size(); ++i) {
        if (part[i] != u'&' || i + 1 >= part.size()) {
            out.append(part[i]);
            continue;
        }
        const QChar code = part[i + 1];
        QString replacement;
        bool known = true;
        switch (code.unicode()) {
            case u'&':
                replacement = QStringLiteral("&");
                break;
            case u'd':
                replacement = locale.toString(stamp.date(), QLocale::ShortFormat);
                break;
            case u't':
                replacement = locale.toString(stamp.time(), QLocale::ShortFormat);
                break;
            case u'p':
                replacement = QString::number(page);
                break;
            case u'n':
                replacement = QString::number(pageCount);
                break;
            case u'f': {
                // Either kind of slash ends the folder part: for "/tmp/sum.txt" the cut is 4 and
                // "sum.txt" remains. Without a slash the cut is -1, and mid(0) keeps the whole
                // text.
                const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
                replacement = path.mid(cut + 1);
                break;
            }
            case u'g':
                replacement = path;
                break;
            case u'u':
                replacement = PrintUserName();
                break;
            case u'h':
                replacement = PrintComputerName();
                break;
            default:
                known = false;
                break;
        }
        if (!known) {
            // The next character is read normally, so "&&" after an unknown code still pairs.
            out.append(part[i]);
            continue;
        }
        // Inserted text is not scanned again, so a path that contains "&p" is printed as it is.
        out.append(replacement);
        ++i;
    }
    return out;
}

CSumvelleViewPrint::CSumvelleViewPrint(const sv::Tape& tape, PrintSource source)
    : tape_(tape), source_(std::move(source)) {}

CSumvelleViewPrint::~CSumvelleViewPrint() = default;

QString CSumvelleViewPrint::ExpandPlaceholders(const QString& part, int page, int pageCount) const {
    return ::ExpandPlaceholders(part, headerParts_.stamp, page, pageCount, source_.path);
}

// A preview is never held up by a question. For a real print, one line with an error is enough to
// ask, and only a Yes lets the job go on.
bool CSumvelleViewPrint::OnPreparePrinting(bool preview) const {
    if (preview) return true;
    bool errors = false;
    for (int i = 0; i < tape_.LineCount() && !errors; ++i) errors = tape_.Line(i)->error != sv::ErrNone;
    return !errors || sv::CMsgBox::Show(sv::MB_YESNO | sv::MB_ICONQUESTION,
                                        sv::ButtonLabelList(sv::IDS_PRINT_FLAWED, sv::IDS_DONT_PRINT),
                                        kTextErrorsPrintAnyway) == sv::IDYES;
}

bool CSumvelleViewPrint::OnBeginPrinting(const QPaintDevice& device, const PrintOptions& options) {
    OnEndPrinting();
    const int dpiX = device.logicalDpiX(), dpiY = device.logicalDpiY();
    if (dpiX <= 0 || dpiY <= 0 || device.width() <= 0 || device.height() <= 0) return false;
    auto* dev = const_cast<QPaintDevice*>(&device);
    const double scale = dpiX / ScreenDpiY();

    headerFont_ = QFont(QStringLiteral("Arial"));
    // The scale cancels the screen resolution, leaving an eighth of an inch on the device. With a
    // 96 dpi screen and a 600 dpi printer, scale is 6.25 and the size is 90 * 6.25 * 96 / 720 = 75
    // pixels.
    headerFont_.setPixelSize(
        std::max(1, static_cast<int>(std::lround(90 * scale * ScreenDpiY() / 720.0))));
    const QFontMetrics hm(headerFont_, dev);
    PrintGeometry g;
    g.headerLineHeight = hm.height() + std::max(0, hm.leading());
    g.t = static_cast<int>(std::ceil(std::max(scale, 1.0)));
    g.gap = static_cast<int>(std::ceil(2 * scale));
    g.separatorRowHeight = 7 * g.t;
    fonts_.Create(source_.faceName, dev, static_cast<int>(source_.pointSize * scale), scale, true);
    g.lineHeight = fonts_.lineHeight;
    g.charWidth = fonts_.charWidth;
    g.descent = fonts_.descent;

    // Margins come from settings; no value may turn into a cast out of range.
    auto pixels = [](double inches, double dpi) {
        return sv::CConfig::IsValidMargin(inches) ? static_cast<int>(inches * dpi) : 0;
    };
    g.left = pixels(options.marginLeft, dpiX);
    g.right = pixels(options.marginRight, dpiX);
    g.top = pixels(options.marginTop, dpiY);
    g.bottom = pixels(options.marginBottom, dpiY);
    headerParts_ = SplitTemplate(options.header);
    // The footer takes over the header's time stamp, so both bands show the same date and time.
    footerParts_ = SplitTemplate(options.footer, headerParts_.stamp);
    g.header = options.printHeader;
    g.footer = options.printFooter;
    g.pageWidth = device.width();
    g.pageHeight = device.height();
    // Wide margins can make these values negative. WalkPage copes by using at least one row per
    // page and one character per row.
    g.printableWidth = g.pageWidth - g.left - g.right;
    g.printableHeight = g.pageHeight - g.top - g.bottom;
    if (g.header) g.printableHeight -= g.BandHeight();
    if (g.footer) g.printableHeight -= g.BandHeight();
    Paginate(g);
    return true;
}

void CSumvelleViewPrint::OnEndPrinting() {
    fonts_ = CSumvelleFonts();
    headerFont_ = QFont();
    pages_.clear();
}

// Returns -1 when the device cannot be used. The count is taken before OnEndPrinting, which
// empties the page list.
int CSumvelleViewPrint::CountPages(const QPaintDevice& device, const PrintOptions& options) {
    if (!OnBeginPrinting(device, options)) return -1;
    const int n = pageCount();
    OnEndPrinting();
    return n;
}

// Returns how many characters of t go on the row at x. If everything fits, including punctuation
// that must follow a comment, that is the full length; otherwise it breaks after a blank or
// hyphen. With room for 10, "total amount" yields 6, and "amount" moves to the next row.
int CSumvelleViewPrint::FitCharacters(int x, std::u16string_view t, const sv::TapeLine& line,
                                      int tokenIndex) const {
    const int cw = std::max(1, geo_.charWidth);
    const int r = geo_.printableWidth - x;
    const int length = static_cast<int>(t.size());
    // With less than one cell left, only leading blanks are taken. They may run past the edge, so
    // the next row does not begin with them.
    if (r < cw) {
        int n = 0;
        while (n < length && IsBlank(t[static_cast<size_t>(n)])) ++n;
        return n;
    }
    const long long k = KeptPunctuation(line, tokenIndex);
    if (r >= static_cast<long long>(cw) * (length + k)) return length;
    const int i = std::min(r / cw, length);
    int d = i;
    // A blank right at the edge means the word before it fits exactly. With room for 5, "total
    // sum" then breaks after the blank at 6 and does not back up to 0.
    if (i < length && IsBlank(t[static_cast<size_t>(i)])) ++d;
    while (d > 0) {
        const char16_t before = t[static_cast<size_t>(d - 1)];
        if (IsBlank(before) || before == u'-') break;
        --d;
    }
    // Without a place to break, a word is cut only if it starts the row. Further right, 0 sends it
    // whole to the next row.
    if (d == 0) return x <= 0 ? i : 0;
    while (d < length && IsBlank(t[static_cast<size_t>(d)])) ++d;
    return d;
}

// Lays out one page from the given start, passes each piece to visit and returns the start of the
// next page, which may lie inside a token. A line equal to the line count means the tape is
// finished. With a null visit it only measures, as Paginate needs.
PageStart CSumvelleViewPrint::WalkPage(PageStart at,
                                       const std::function<void(const Piece&)>& visit) const {
    const int lineCount = tape_.LineCount();
    const int lh = std::max(1, geo_.lineHeight);
    const int cw = std::max(1, geo_.charWidth);
    // A page shorter than one row still takes one, so every row lands somewhere.
    const int height = std::max(geo_.printableHeight, lh);
    int y = 0;
    while (at.line < lineCount) {
        const sv::TapeLine& line = *tape_.Line(at.line);
        const int tokenCount = static_cast<int>(line.tokens.size());
        const bool separator = line.kind == LineKind::Separator;
        int x = 0;
        int rowHeight = lh;
        bool lineStart = at.token == 0 && at.offset == 0;
        while (at.token < tokenCount) {
            const std::u16string_view text = line.TextOf(at.token);
            const int length = static_cast<int>(text.size());
            const std::u16string_view rest =
                std::u16string_view(text).substr(static_cast<size_t>(at.offset));
            int n = FitCharacters(x, rest, line, at.token);
            if (x <= 0 && n == 0 && !rest.empty()) n = 1;  // an empty row always takes something
            const bool rule = separator && IsRuleToken(text);
            const bool ruleEndsLine = rule && at.token == tokenCount - 1;
            // An empty piece is reported only at the start of a line, so the painter can still
            // draw that line's operand number.
            if (visit && (n > 0 || lineStart))
                visit(Piece{at.line, at.token, at.offset, n, x, y, lineStart, rule, ruleEndsLine});
            lineStart = false;
            if (at.offset + n < length) {
                at.offset += n;
                y += rowHeight;
                x = 0;
                rowHeight = lh;
                if (y + lh > height) return at;
                continue;
            }
            // A rule that ends its line takes a lower row of 7 line widths: OnPrint leaves two
            // free, draws three and leaves two more.
            if (ruleEndsLine) {
                rowHeight = geo_.separatorRowHeight;
                at.token = tokenCount;
                break;
            }
            x += n * cw;
            ++at.token;
            at.offset = 0;
        }
        if (lineStart && visit) visit(Piece{at.line, 0, 0, 0, 0, y, true, false, false});
        y += rowHeight;
        at = PageStart{at.line + 1, 0, 0};
        // The line count is tested as well, so a tape that exactly fills its last page gets no
        // empty page after it.
        if (at.line < lineCount && y + lh > height) return at;
    }
    return PageStart{lineCount, 0, 0};
}

// The first page is stored before any walk, so even an empty tape has one. The loop ends because
// each walk places at least one row.
void CSumvelleViewPrint::Paginate(const PrintGeometry& geometry) {
    geo_ = geometry;
    pages_.clear();
    PageStart at;
    pages_.push_back(at);
    for (;;) {
        at = WalkPage(at, nullptr);
        if (at.line >= tape_.LineCount()) break;
        pages_.push_back(at);
    }
}

void CSumvelleViewPrint::DrawBand(QPainter& p, const HeaderFooterParts& parts, int top, int barY,
                                  int page) const {
    const int count = pageCount();
    p.fillRect(QRect(0, barY, geo_.printableWidth, geo_.t), Qt::black);
    p.setFont(headerFont_);
    p.setPen(Qt::black);
    const QRect box(0, top, geo_.printableWidth, geo_.headerLineHeight);
    const int flags = Qt::TextSingleLine | Qt::AlignTop;
    p.drawText(box, flags | Qt::AlignLeft, ExpandPlaceholders(parts.left, page, count));
    p.drawText(box, flags | Qt::AlignHCenter, ExpandPlaceholders(parts.center, page, count));
    p.drawText(box, flags | Qt::AlignRight, ExpandPlaceholders(parts.right, page, count));
}

void CSumvelleViewPrint::OnPrint(QPainter& p, int page) const {
    if (page < 1 || page > pageCount()) return;
    const PrintGeometry& g = geo_;
    const CSumvelleFonts& f = fonts_;
    p.save();
    p.setBackgroundMode(Qt::TransparentMode);
    p.translate(g.left, g.top + (g.header ? g.BandHeight() : 0));
    // After the translation, y = 0 is the top of the tape text, so the header lies at negative
    // positions. With t = 7, gap = 13, a header line of 80 and a tape line of 100, its text starts
    // at -200 and the bar covers -107 to -100.
    if (g.header)
        DrawBand(p, headerParts_, -(g.gap + g.headerLineHeight + g.lineHeight + g.t),
                 -(g.lineHeight + g.t), page);

    const int cw = f.charWidth;
    int currentLine = -1;
    bool plainSub = false;
    auto visit = [&](const Piece& piece) {
        const sv::TapeLine& line = *tape_.Line(piece.line);
        if (piece.line != currentLine) {
            currentLine = piece.line;
            // Worked out once per line and kept for its other pieces, since WalkPage delivers the
            // pieces line by line.
            plainSub = IsPlainSubtraction(line);
        }
        if (piece.lineStart && line.kind == LineKind::Calculation) {
            if (const int number = OperandNumber(tape_, piece.line); number > 0) {
                const QString text = QString::number(number);
                p.setFont(f.smallFont);
                p.setPen(kOperandPrint);
                const int width = QFontMetrics(f.smallFont, p.device()).horizontalAdvance(text);
                // The number stands left of the text and ends two cells before it: with cells of
                // 50 and a width of 30 it runs from -130 to -100.
                p.drawText(-2 * cw - width, piece.y + f.smallFontOffset + f.smallAscent, text);
            }
        }
        if (piece.count <= 0) return;
        const sv::Token& tok = line.tokens[static_cast<size_t>(piece.token)];
        if (piece.rule) {
            const int n = static_cast<int>(tok.Length());
            const int yr =
                piece.ruleEndsLine ? piece.y + 2 * g.t : piece.y + g.lineHeight / 2 - g.descent;
            // One cell stays free at each end, so 20 characters of 50 pixels give a rule 900 wide.
            // IsRuleToken demands at least six characters, which keeps the width positive.
            const int w = (n - 2) * cw;
            p.fillRect(piece.x + cw, yr, w, g.t, kRuleDark);
            p.fillRect(piece.x + cw, yr + g.t, w, g.t, kRuleLight);
            p.fillRect(piece.x + cw, yr + 2 * g.t, w, g.t, kRuleDark);
            return;
        }
        const bool bold = TokenIsBold(tape_, line, piece.line, piece.token);
        p.setFont(bold ? f.boldFont : f.normalFont);
        p.setPen(TokenColor(tape_, line, piece.line, piece.token, source_.colors, plainSub));
        const QString text = QString::fromUtf16(line.TextOf(tok).data() + piece.offset, piece.count);
        const int baseline = piece.y + (bold ? f.boldAscent : f.ascent);
        DrawOnGrid(p, piece.x, baseline, cw, text, bold ? f.boldOnGrid : f.normalOnGrid);
    };
    WalkPage(pages_[static_cast<size_t>(page - 1)], visit);

    if (g.footer)
        DrawBand(p, footerParts_, g.printableHeight + g.lineHeight + g.t + g.gap,
                 g.printableHeight + g.lineHeight, page);
    p.restore();
}

PrintSource PrintSourceOf(const CSumvelleDoc& doc, const QString& face, int pointSize) {
    PrintSource s;
    // A scratchpad supplies its title where other documents supply their path, so the file codes
    // in the bands print that title.
    s.path = doc.isScratchpad() ? doc.title() : QDir::toNativeSeparators(doc.pathName());
    s.faceName = face;
    s.pointSize = pointSize;
    s.colors = SettingsColors();
    return s;
}

// Expects a job that OnBeginPrinting has prepared. If the printer cannot make copies itself, the
// pages are repeated here: two copies of pages 1 and 2 run 1, 2, 1, 2 when collated and 1, 1, 2, 2
// otherwise.
bool PrintPages(QPrinter& printer, const CSumvelleViewPrint& job, const QList<int>& pages,
                int copies, bool collate) {
    copies = std::max(1, copies);
    const bool device = printer.supportsMultipleCopies();
    if (device) {
        printer.setCopyCount(copies);
        printer.setCollateCopies(collate);
    }
    const int runs = device ? 1 : copies;
    QList<int> order;
    for (int c = 0; c < (collate ? runs : 1); ++c)
        for (int p : pages)
            for (int k = 0; k < (collate ? 1 : runs); ++k) order.append(p);
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    bool first = true;
    for (int p : order) {
        // begin already opens the first page, so a new one is requested only before the later
        // pages.
        if (!first && !printer.newPage()) {
            painter.end();
            return false;
        }
        first = false;
        job.OnPrint(painter, p);
    }
    return painter.end();
}
