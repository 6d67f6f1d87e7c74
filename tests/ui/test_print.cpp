// Printing: pagination and word wrap against known metrics, header and footer
// templates, a real PDF read back with pdftotext, the margins dialog and the print page.
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPaintDevice>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSlider>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "app/commands.h"
#include "app/main_frame.h"
#include "app/print_controller.h"
#include "document/qt/doc_manager.h"
#include "document/qt/sumvelle_doc.h"
#include "engine/tape.h"
#include "resources/string_table.h"
#include "settings/config.h"
#include "support/fixture.h"
#include "view/page_setup_dialog.h"
#include "view/print_preview.h"
#include "view/printer_list.h"
#include "view/sumvelle_view.h"
#include "view/view_print.h"

namespace {

// Looks the text up in the application's own string table, so the checks below follow the table
// instead of repeating its wording.
QString Text(int id) {
    return QString::fromStdU16String(sv::strings::Get(id));
}

// A page of known size and resolution; fonts are measured on it, nothing is drawn.
class FakeDevice : public QPaintDevice {
public:
    FakeDevice(int dpi, int width, int height) : dpi_(dpi), width_(width), height_(height) {}
    QPaintEngine* paintEngine() const override { return nullptr; }

protected:
    // Reports one resolution for both axes and for logical and physical dpi, so a font measured on
    // this page scales the same in each direction. Metrics not listed answer 0.
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
            case PdmWidth:
                return width_;
            case PdmHeight:
                return height_;
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY:
                return dpi_;
            case PdmWidthMM:
                // 254 tenths of a millimetre make an inch, so the product divided by dpi is in
                // tenths and the last division gives millimetres. Multiplying first keeps the
                // precision: 4960 pixels at 600 dpi give 2099 tenths, then 209.
                return width_ * 254 / dpi_ / 10;
            case PdmHeightMM:
                return height_ * 254 / dpi_ / 10;
            case PdmDepth:
                return 32;
            case PdmNumColors:
                return 0x7fffffff;
            case PdmDevicePixelRatio:
                return 1;
            // Qt expects this metric as the ratio times a fixed scale. For a ratio of 1 that is
            // the scale itself.
            case PdmDevicePixelRatioScaled:
                return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
            default:
                return 0;
        }
    }

private:
    int dpi_, width_, height_;
};

// A document loaded from text (plain text files load line by line).
std::unique_ptr<CSumvelleDoc> LoadDoc(const QString& text,
                                      const QString& name = QStringLiteral("tape.txt")) {
    // Calls that use the same name write the same file, and Truncate drops what an earlier test
    // left there. A failure to write or to open gives null, which the callers check before using
    // the document.
    const QString path = QDir(sv::test::TempRoot()).filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return nullptr;
    f.write(text.toUtf8());
    // Closing flushes the buffered bytes; the document opens the file by its path and would
    // otherwise miss them.
    f.close();
    auto doc = std::make_unique<CSumvelleDoc>();
    if (!doc->OnOpenDocument(path)) return nullptr;
    return doc;
}

// A tape in text-editor mode: every line one token of its own text.
std::unique_ptr<sv::Tape> TextTape(const QString& text) {
    auto tape = std::make_unique<sv::Tape>();
    // The mode is set before the first Retokenize, so that no line is split into tokens under the
    // calculator's rules.
    tape->SetCalculatorMode(false);
    const QStringList lines = text.split(QLatin1Char('\n'));
    tape->Line(0)->text = lines[0].toStdU16String();
    tape->Line(0)->Retokenize(0);
    for (int i = 1; i < lines.size(); ++i)
        tape->InsertLine(i, lines[i].toStdU16String())->Retokenize(i);
    return tape;
}

// Sends each character in its own TypeText call, as single keystrokes would arrive, where other
// tests pass a whole text in one call.
void TypeChars(CSumvelleDoc& doc, const QString& text) {
    for (QChar c : text) doc.TypeText(QString(c));
}

// Stops at the first line with an error code. The font slider test uses it to make sure that its
// tape gives the print question a reason to appear.
bool AnyError(const sv::Tape& tape) {
    for (int i = 0; i < tape.LineCount(); ++i)
        if (tape.Line(i)->error != sv::ErrNone) return true;
    return false;
}

PrintSource Source() {
    PrintSource s;
    s.faceName = CSumvelleFonts::ResolveFace(QStringLiteral("Courier New"));
    // The size is in tenths of a point, so 100 is 10 pt. The same unit shows in the print page
    // test, where 20 pt on the slider becomes 200 in the view.
    s.pointSize = 100;
    s.path = QStringLiteral("/data/tapes/budget.smvl");
    return s;
}

// Ten cells of 10 pixels a row, five rows of 10 pixels a page.
PrintGeometry SmallGeometry(int columns = 10, int rows = 5) {
    PrintGeometry g;
    // These numbers go straight into Paginate without measuring a font, so the expected breaks do
    // not depend on the fonts installed. With the defaults the printable area is 100 by 50 pixels.
    g.lineHeight = 10;
    g.charWidth = 10;
    g.t = 1;
    // Differs from the line height of 10 on purpose: a separator row can then be told from a full
    // row by the distance between two y values.
    g.separatorRowHeight = 7;
    g.printableWidth = columns * 10;
    g.printableHeight = rows * 10;
    return g;
}

// The rows of a laid-out tape as texts, page by page ("|" between pages).
QStringList Rows(const sv::Tape& tape, CSumvelleViewPrint& job) {
    QStringList rows;
    for (int p = 0; p < job.pageCount(); ++p) {
        // Keyed by y, so the rows come out from top to bottom when the map is read, whatever order
        // the pieces arrive in.
        QMap<int, QString> page;
        job.WalkPage(
            job.pages()[static_cast<size_t>(p)], [&](const CSumvelleViewPrint::Piece& piece) {
                // The row is looked up before the count is tested, because the lookup creates it.
                // A piece without characters therefore still leaves an empty row in the result.
                QString& row = page[piece.y];
                if (piece.count == 0) return;
                // Offset and count of a piece refer to the text of its token, not to the line. A
                // wrapped token arrives as several pieces, each with its own part of that text.
                const std::u16string_view t = tape.Line(piece.line)->TextOf(piece.token);
                row += QString::fromStdU16String(std::u16string(
                    t.substr(static_cast<size_t>(piece.offset), static_cast<size_t>(piece.count))));
            });
        if (p > 0) rows << QStringLiteral("|");
        for (const QString& r : page) rows << r;
    }
    return rows;
}

// Returns an empty string when the tool does not start, runs longer than 60 seconds or exits with
// a nonzero code. The callers look for some content in the output, so each of these cases fails
// their check.
QString RunTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace

// Each private slot is a test, and a slot whose name ends in _data supplies the rows for the slot
// named before that ending. Qt Test runs init and cleanup around each row, not just around each
// test.
class TestPrint : public QObject {
    Q_OBJECT
    sv::test::UiFixture fixture;

    // Takes the recorded messages and compares their texts with the table entry. Since they are
    // taken out here, a caller that also wants to count them has to call TakeMessages itself.
    bool SawMessage(int id) {
        const QString text = Text(id);
        bool seen = false;
        for (const sv::MsgBoxRequest& r : fixture.TakeMessages()) seen = seen || r.text == text;
        return seen;
    }

private slots:
    void initTestCase() { fixture.Start(); }
    void init() {
        // Tests change margins, header and footer in the one shared configuration. Going back to
        // the defaults before each row keeps a change from reaching the next one.
        fixture.ClearSettings();
        sv::Config().SetDefaults();
    }
    void cleanup() {
        // Messages a test did not look at are dropped here, so they cannot be mistaken for those
        // of the next test. Then a dialog still open counts as a failure.
        fixture.TakeMessages();
        fixture.CheckNoDialogs();
    }

    // Header and footer bands and the rows a page holds, on a 600 dpi page.
    void pageHoldsTheRowsLeftBetweenHeaderAndFooter() {
        auto doc = LoadDoc(QString(QStringLiteral("row\n")).repeated(400));
        QVERIFY(doc);
        CSumvelleViewPrint job(doc->tape(), Source());
        // At 600 dpi, 4960 by 7016 pixels is an A4 sheet, 210 by 297 mm.
        FakeDevice page(600, 4960, 7016);
        PrintOptions o;
        o.marginLeft = o.marginRight = 0.5;
        o.marginTop = 1.0;
        o.marginBottom = 0.75;
        QVERIFY(job.OnBeginPrinting(page, o));
        const PrintGeometry& g = job.geometry();
        // Printer pixels for one screen pixel. On a 96 dpi screen this is 6.25, so the rule
        // thickness t becomes 7, the gap ceil(12.5) = 13 and the separator row 49.
        const double scale = 600 / QGuiApplication::primaryScreen()->logicalDotsPerInchY();
        QCOMPARE(g.t, int(std::ceil(scale)));
        QCOMPARE(g.gap, int(std::ceil(2 * scale)));
        QCOMPARE(g.separatorRowHeight, 7 * g.t);
        // Margins are inches times dpi: 0.5 gives 300 and 1.0 gives 600. The two side margins
        // together take 600 pixels from the width.
        QCOMPARE(g.left, 300);
        QCOMPARE(g.top, 600);
        QCOMPARE(g.printableWidth, 4960 - 600);
        QVERIFY(g.lineHeight > 0 && g.headerLineHeight > 0);
        // Off the page height go the top margin of 600, the bottom margin of 0.75 * 600 = 450 and
        // two equal bands, one for the header and one for the footer. The integer division drops a
        // row that would fit only in part.
        const int rows =
            (7016 - 600 - 450 - 2 * (g.lineHeight + g.gap + g.t + g.headerLineHeight)) /
            g.lineHeight;
        QCOMPARE(g.printableHeight / g.lineHeight, rows);
        // Lines count from zero, so the line that starts the second page equals the number of rows
        // on the first. This holds because no "row" line is long enough to wrap.
        QCOMPARE(job.pages()[1].line, rows);
        // Rounds up, so a last page that is partly filled counts. With 70 rows a page, for
        // example, 469 / 70 gives 6 pages.
        QCOMPARE(job.pageCount(), (400 + rows - 1) / rows);
        // Counting alone must agree with the layout made for printing, or "Page p/n" would carry a
        // wrong total.
        QCOMPARE(job.CountPages(page, o), job.pageCount());
        // Without the two bands the rows get the full height between the margins, 7016 - 1050 =
        // 5966 pixels.
        o.printHeader = o.printFooter = false;
        QVERIFY(job.OnBeginPrinting(page, o));
        QCOMPARE(job.pages()[1].line, (7016 - 600 - 450) / job.geometry().lineHeight);
    }

    void rowsWrapAndBreakPages_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("rowsPerPage");
        QTest::addColumn<QStringList>("rows");
        const QString bar = QStringLiteral("|");
        // Five rows of 10 pixels end exactly at the page height of 50. The fifth row must stay on
        // the page and the sixth must start a new one.
        QTest::newRow("a row ending exactly at the page bottom counts")
            << QStringLiteral("a\nb\nc\nd\ne\nf") << 5
            << QStringList{"a", "b", "c", "d", "e", bar, "f"};
        // The blank after "bbbb" is the tenth character and fills the row, so "cccc" starts the
        // next one.
        QTest::newRow("wrap at the last blank that fits")
            << QStringLiteral("aaaa bbbb cccc") << 5 << QStringList{"aaaa bbbb ", "cccc"};
        // "aaaa bbbbb" already fills ten cells. The three blanks after it stay with that row
        // although they run past its end, so the next row starts with "cc" and not with an indent.
        QTest::newRow("blanks at the row end are swallowed")
            << QStringLiteral("aaaa bbbbb   cc") << 5 << QStringList{"aaaa bbbbb   ", "cc"};
        QTest::newRow("wrap after a dash")
            << QStringLiteral("1234-6789-abcd") << 5 << QStringList{"1234-6789-", "abcd"};
        QTest::newRow("wrap after a tab")
            << QStringLiteral("abcdefg\thijk") << 5 << QStringList{"abcdefg\t", "hijk"};
        // After "ab " seven cells are left. The word of 16 letters is not cut there but moves down
        // as a whole, and only at the row start is it split into 10 and 6 letters.
        QTest::newRow("a long word is cut hard only at the row start")
            << QStringLiteral("ab abcdefghijklmnop") << 5
            << QStringList{"ab ", "abcdefghij", "klmnop"};
        // Four short lines and the first half of the wrapped line fill the five rows. The page
        // break then falls inside a tape line, so a page start must record a place in the line as
        // well as the line.
        QTest::newRow("a wrapped line continues on the next page")
            << QStringLiteral("1\n2\n3\n4\naaaa bbbb cccc\n5") << 5
            << QStringList{"1", "2", "3", "4", "aaaa bbbb ", bar, "cccc", "5"};
        QTest::newRow("empty tape") << QString() << 5 << QStringList{};
    }
    void rowsWrapAndBreakPages() {
        QFETCH(QString, text);
        QFETCH(int, rowsPerPage);
        QFETCH(QStringList, rows);
        const auto tape = TextTape(text);
        CSumvelleViewPrint job(*tape, Source());
        job.Paginate(SmallGeometry(10, rowsPerPage));
        QVERIFY(job.pageCount() >= 1);
        // An empty tape still prints one page, which can carry its header and footer.
        if (text.isEmpty()) QCOMPARE(job.pageCount(), 1);
        // Empty rows at the end are removed before the comparison, so the empty tape matches an
        // empty list. Its page count is checked separately above.
        QStringList got = Rows(*tape, job);
        while (!got.isEmpty() && got.last().isEmpty()) got.removeLast();
        QCOMPARE(got, rows);
    }

    // x is the pixel position in a row 100 pixels wide with cells of 10, so the free cells are
    // (100 - x) / 10, rounded down. The expected value is the number of the word's own characters
    // that go on this row; 0 moves the word to the next one.
    void fitCharactersKeepsPunctuationWithItsWord_data() {
        QTest::addColumn<int>("x");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("expected");
        // Five cells are free, four for the word and one for the full stop. The stop is checked
        // but not counted, so the result is 4.
        QTest::newRow("word and full stop fit") << 50 << "word"
                                                << "." << 4;
        // Four cells would hold the word alone, but the full stop would then start the next row.
        // The word moves down with it.
        QTest::newRow("full stop does not fit: the word moves") << 60 << "word"
                                                                << "." << 0;
        // Six cells are free for four letters and the two characters of "'s". One cell less, as in
        // the next row, and the word moves.
        QTest::newRow("'s counts two cells") << 40 << "word"
                                             << "'s" << 4;
        QTest::newRow("'s does not fit") << 50 << "word"
                                         << "'s" << 0;
        QTest::newRow("other text after it does not count") << 60 << "word"
                                                            << "x" << 4;
        // At x = 0 there is no better row to move to, so the word is cut at the ten cells of the
        // row. Returning 0 here would never get past the word.
        QTest::newRow("at the row start the word is cut") << 0 << "abcdefghijkl"
                                                          << "." << 10;
        // Half a cell is left, which holds no character. The two blanks are taken all the same, so
        // that they do not open the next row.
        QTest::newRow("no cell left: leading blanks are swallowed") << 95 << "  ab"
                                                                    << "" << 2;
        QTest::newRow("no cell left: the word moves") << 95 << "ab"
                                                      << "" << 0;
    }
    void fitCharactersKeepsPunctuationWithItsWord() {
        QFETCH(int, x);
        QFETCH(QString, word);
        QFETCH(QString, after);
        QFETCH(int, expected);
        sv::Tape tape;
        CSumvelleViewPrint job(tape, Source());
        // The tape is empty. The call is there to give the job the geometry that FitCharacters
        // measures with.
        job.Paginate(SmallGeometry());
        sv::TapeLine line(&tape, (word + after).toStdU16String());
        // The tokens are built by hand, with a start and a length, so that the word and the text
        // after it are separate tokens. FitCharacters gets the word as token 0 and has to look at
        // the next token to find the punctuation.
        line.tokens.emplace_back(sv::TokenType::Comment, 0, static_cast<size_t>(word.size()));
        if (!after.isEmpty())
            line.tokens.emplace_back(sv::TokenType::Comment, static_cast<size_t>(word.size()),
                                     static_cast<size_t>(after.size()));
        QCOMPARE(job.FitCharacters(x, word.toStdU16String(), line, 0), expected);
    }

    void separatorRowIsSevenRulesHighUnlessAWordFollows() {
        auto doc = std::make_unique<CSumvelleDoc>();
        TypeChars(*doc, QStringLiteral("+1\n+2\n"));
        const sv::Tape& tape = doc->tape();
        // Starts at -1 so that a tape without a separator fails the check below. It must be above
        // 0, not just found, because the line before it is used as well.
        int sep = -1;
        for (int i = 0; i < tape.LineCount(); ++i)
            if (tape.Line(i)->kind == sv::LineKind::Separator) sep = i;
        QVERIFY2(sep > 0, "no separator line");
        QVERIFY(IsRuleToken(tape.Line(sep)->TextOf(tape.Line(sep)->tokens.back())));
        CSumvelleViewPrint job(tape, Source());
        // 40 cells by 50 rows is wide and high enough for this short tape to stay on one page
        // without wrapping. Each line then has a single y, and the distances between rows can be
        // compared.
        job.Paginate(SmallGeometry(40, 50));
        QMap<int, int> rowOfLine;
        job.WalkPage(job.pages()[0],
                     [&](const CSumvelleViewPrint::Piece& p) { rowOfLine.insert(p.line, p.y); });
        // The height of a row shows in where the next one starts: 7 pixels after the separator,
        // but the normal 10 between the line above it and the separator.
        QCOMPARE(rowOfLine[sep + 1] - rowOfLine[sep], 7);
        QCOMPARE(rowOfLine[sep] - rowOfLine[sep - 1], 10);

        // A word after the rule keeps the full row.
        sv::TapeLine line(nullptr, u" ---------- total");
        line.kind = sv::LineKind::Separator;
        // The blank and ten dashes are characters 0 to 10, and " total" is the six from 11 on. The
        // last token decides whether a separator counts as a bare rule, so this line does not.
        line.tokens.emplace_back(sv::TokenType::Comment, 0, 11);
        line.tokens.emplace_back(sv::TokenType::Comment, 11, 6);
        QVERIFY(!IsRuleToken(line.TextOf(line.tokens.back())));
    }

    void placeholdersAndTemplates_data() {
        QTest::addColumn<QString>("templ");
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("center");
        QTest::addColumn<QString>("right");
        // USER and DATE stand for values that depend on the machine; the test puts them in place
        // of the real ones before comparing.
        QTest::newRow("default header") << "&cPrinted by &u on &d&rPage &p/&n"
                                        << ""
                                        << "Printed by USER on DATE"
                                        << "Page 2/7";
        QTest::newRow("no alignment codes: centred") << "Total &p"
                                                     << ""
                                                     << "Total 2"
                                                     << "";
        QTest::newRow("all three parts") << "&lA&cB&rC"
                                         << "A"
                                         << "B"
                                         << "C";
        QTest::newRow("upper case codes are text") << "&LA&Rb"
                                                   << ""
                                                   << "&LA&Rb"
                                                   << "";
        // An unknown code is printed as typed, and so is a single ampersand at the end, which has
        // no character after it to form a code.
        QTest::newRow("unknown code keeps both characters") << "&x&"
                                                            << ""
                                                            << "&x&"
                                                            << "";
        // A doubled ampersand prints one, and the "p" after it is plain text. In "&&&p" the first
        // two make the literal "&" and the third starts the code &p, which gives the page number
        // 2.
        QTest::newRow("escaped ampersand before p") << "&&p &&&p"
                                                    << ""
                                                    << "&p &2"
                                                    << "";
        QTest::newRow("file name and path") << "&f|&g"
                                            << ""
                                            << "budget.smvl|/data/tapes/budget.smvl"
                                            << "";
        // The second &l goes back to the left part and adds to it, so "a" and "c" end up together
        // although the right part was begun between them.
        QTest::newRow("switching back to a part appends") << "&la&rb&lc"
                                                          << "ac"
                                                          << ""
                                                          << "b";
    }
    void placeholdersAndTemplates() {
        QFETCH(QString, templ);
        QFETCH(QString, left);
        QFETCH(QString, center);
        QFETCH(QString, right);
        const QDateTime stamp(QDate(2026, 3, 4), QTime(5, 6));
        // The template is split into its three parts first, and the placeholders are expanded in
        // each part afterwards, here for page 2 of 7. The split must therefore leave escaped
        // ampersands in a form the second step still understands.
        const HeaderFooterParts parts = SplitTemplate(templ, stamp);
        const QString path = QStringLiteral("/data/tapes/budget.smvl");
        auto expand = [&](const QString& part) {
            return ExpandPlaceholders(part, stamp, 2, 7, path)
                .replace(PrintUserName(), QStringLiteral("USER"))
                .replace(QLocale::system().toString(stamp.date(), QLocale::ShortFormat),
                         QStringLiteral("DATE"));
        };
        QCOMPARE(expand(parts.left), left);
        QCOMPARE(expand(parts.center), center);
        QCOMPARE(expand(parts.right), right);
        QCOMPARE(
            ExpandPlaceholders(QStringLiteral("&f"), stamp, 1, 1, QStringLiteral("Scratchpad")),
            QStringLiteral("Scratchpad"));
        // A path with backslashes gives its last component on each platform, not just where the
        // backslash is the native separator.
        QCOMPARE(
            ExpandPlaceholders(QStringLiteral("&f"), stamp, 1, 1, QStringLiteral("C:\\a\\b.smvl")),
            QStringLiteral("b.smvl"));
        QVERIFY(PrintComputerName().size() <= 256 && PrintUserName().size() <= 256);
    }

    // Every line once and in order, "Page p/n" on every page, the path in the footer.
    void pdfHoldsEveryLineOnceWithHeaderAndFooter() {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext is not installed (scripts/deps.sh installs poppler-utils)");
        QString text;
        for (int i = 1; i <= 300; ++i) {
            // Every 25th line is a long remark, 12 in all, and the other lines are short sums with
            // a tag. The numbers are padded to three digits, so each tag or note is a distinct
            // word that can be followed through the PDF.
            if (i % 25 == 0)
                text += QStringLiteral(
                            "Note%1 a long remark that runs past the right edge of the page so it "
                            "has to wrap onto the next row and maybe across a page end too\n")
                            .arg(i, 3, 10, QLatin1Char('0'));
            else
                text += QStringLiteral("+%1 tag%2\n").arg(i).arg(i, 3, 10, QLatin1Char('0'));
        }
        auto doc = LoadDoc(text, QStringLiteral("long tape.smvl"));
        QVERIFY(doc);
        QTemporaryDir dir;
        const QString pdfPath = dir.filePath(QStringLiteral("out.pdf"));
        QPrinter printer(QPrinter::HighResolution);
        PrepareDefaultPrinter(printer);
        // Format, paper size and file name are set after PrepareDefaultPrinter, so the test writes
        // an A4 PDF whatever printer the machine has as its default.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setOutputFileName(pdfPath);
        sv::Config().Header = QStringLiteral("&lTape&rPage &p/&n");
        sv::Config().Footer = QStringLiteral("&g");
        CSumvelleViewPrint job(doc->tape(),
                               PrintSourceOf(*doc, QStringLiteral("Courier New"), 100));
        // Counted before OnBeginPrinting lays the pages out, then compared with that layout. The
        // total printed in the header is checked against the same number further down.
        const int counted = job.CountPages(printer);
        QVERIFY(job.OnBeginPrinting(printer));
        QCOMPARE(job.pageCount(), counted);
        QList<int> all;
        for (int p = 1; p <= job.pageCount(); ++p) all << p;
        QVERIFY(PrintPages(printer, job, all, 1, true));
        const int n = job.pageCount();
        QVERIFY2(n >= 3, "the tape should fill several pages");

        const QString info = RunTool(QStringLiteral("pdfinfo"), {pdfPath});
        // The word boundary keeps a count of 3 from matching "Pages: 30".
        QVERIFY(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\b").arg(n))));
        QStringList words;
        for (int p = 1; p <= n; ++p) {
            // Equal values for -f and -l limit the output to one page, and "-" sends it to
            // standard output. Page by page, the header and footer can be checked on each one.
            const QString page =
                RunTool(QStringLiteral("pdftotext"),
                        {QStringLiteral("-f"), QString::number(p), QStringLiteral("-l"),
                         QString::number(p), pdfPath, QStringLiteral("-")});
            QVERIFY2(page.contains(QStringLiteral("Page %1/%2").arg(p).arg(n)),
                     qPrintable(QStringLiteral("page %1").arg(p)));
            // The file name contains a blank, which pdftotext may print as several. Simplifying
            // runs of white space to one blank lets the path be found anyway.
            QVERIFY2(page.simplified().contains(QDir::toNativeSeparators(doc->pathName())),
                     "no path in the footer");
            words << page.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        }
        // Tags and wrapped remarks, each once and in order.
        QStringList expected;
        // The expected words come from the loaded tape, not from the text written above, so they
        // follow what the document holds after loading. The same filter is applied to both sides
        // and leaves out amounts, the header and the footer.
        for (int i = 0; i < doc->tape().LineCount(); ++i)
            for (const QString& w :
                 QString::fromStdU16String(doc->tape().Line(i)->text)
                     .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
                if (w.startsWith(QLatin1String("tag")) || w.startsWith(QLatin1String("Note")) ||
                    w == QLatin1String("remark"))
                    expected << w;
        QStringList seen;
        for (const QString& w : words)
            if (w.startsWith(QLatin1String("tag")) || w.startsWith(QLatin1String("Note")) ||
                w == QLatin1String("remark"))
                seen << w;
        // Comparing the lists in order shows a line that was lost at a page break, printed on both
        // sides of it or moved.
        QCOMPARE(seen, expected);
    }

    void exportPdfFromTheCommandLine_data() {
        QTest::addColumn<QString>("tape");
        QTest::addColumn<QString>("pdf");
        QTest::addColumn<int>("status");
        // SUMVELLE_FIXTURES is a string literal set by the build, so it joins with the rest of the
        // path at compile time.
        const QString good = QStringLiteral(SUMVELLE_FIXTURES "/files/varinfo.smvl");
        QTest::newRow("written") << good << "out.pdf" << 0;
        QTest::newRow("tape missing")
            << QStringLiteral(SUMVELLE_FIXTURES "/files/no such.smvl") << "out.pdf" << 2;
        QTest::newRow("folder as tape")
            << QStringLiteral(SUMVELLE_FIXTURES "/files") << "out.pdf" << 2;
        QTest::newRow("pdf not writable") << good << "no/such/folder/out.pdf" << 2;
        // An empty name leaves the argument out of the command line altogether, instead of passing
        // an empty one.
        QTest::newRow("pdf path missing") << good << "" << 2;
        QTest::newRow("a folder is not replaced") << good << "existing-folder" << 2;
    }
    void exportPdfFromTheCommandLine() {
        QFETCH(QString, tape);
        QFETCH(QString, pdf);
        QFETCH(int, status);
        QTemporaryDir dir;
        // The name stays empty here instead of becoming a path in the directory. That drops the
        // argument below and switches off the checks on the output file.
        const QString out = pdf.isEmpty() ? QString() : dir.filePath(pdf);
        if (pdf == QLatin1String("existing-folder")) QVERIFY(QDir(dir.path()).mkdir(pdf));
        QProcess p;
        QStringList args{QStringLiteral("--export-pdf"), tape};
        if (!out.isEmpty()) args << out;
        // Starts the real application as a process of its own, because its exit code and its
        // standard error are what the test is about.
        p.start(QStringLiteral(SUMVELLE_APP), args);
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), status);
        const QByteArray err = p.readAllStandardError();
        // The names begin with a dot, which makes them hidden files on Unix, so QDir::Hidden is
        // needed to see them. The check applies to failed exports as well as to the successful
        // one.
        QVERIFY2(QDir(dir.path()).entryList({QStringLiteral(".sumvelle-*")}, QDir::Files | QDir::Hidden).isEmpty(),
                 "a temporary file was left behind");
        if (status == 0) {
            QFile f(out);
            // A PDF file begins with this signature, so five bytes are enough to tell it from an
            // empty or half-started file.
            QVERIFY(f.open(QIODevice::ReadOnly) && f.read(5) == "%PDF-");
        } else {
            QVERIFY2(!err.trimmed().isEmpty(), "no message on stderr");
            // A failed export must not leave a file at the target, and a folder that was already
            // there must still be a folder.
            QVERIFY(out.isEmpty() || !QFileInfo(out).isFile());
            QVERIFY(pdf != QLatin1String("existing-folder") || QFileInfo(out).isDir());
        }
    }

    void pageRanges_data() {
        QTest::addColumn<int>("range");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QList<int>>("pages");
        // The From and To values are set although the range is All, which shows that they are
        // ignored.
        QTest::newRow("all") << int(PrintRequest::All) << 3 << 4 << QList<int>{1, 2, 3, 4, 5};
        QTest::newRow("current page") << int(PrintRequest::CurrentPage) << 1 << 1 << QList<int>{2};
        QTest::newRow("custom") << int(PrintRequest::Custom) << 2 << 4 << QList<int>{2, 3, 4};
        // 65535 is the value an empty To field carries. It must not be read as "up to the end",
        // which is what 99 means two rows below.
        QTest::newRow("empty To prints the From page") << int(PrintRequest::Custom) << 3 << 65535 << QList<int>{3};
        QTest::newRow("To before From prints the From page") << int(PrintRequest::Custom) << 4 << 2 << QList<int>{4};
        QTest::newRow("To beyond the end") << int(PrintRequest::Custom) << 4 << 99 << QList<int>{4, 5};
        // With nothing to print the list is empty; the From page is not pulled back to the last
        // page.
        QTest::newRow("From beyond the end") << int(PrintRequest::Custom) << 9 << 12 << QList<int>{};
    }
    void pageRanges() {
        QFETCH(int, range);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QList<int>, pages);
        PrintRequest r;
        // The range travels through the table as an int, so the enum needs no metatype of its own.
        r.range = static_cast<PrintRequest::Range>(range);
        r.fromPage = from;
        r.toPage = to;
        // Five pages in all, with page 2 as the current one.
        QCOMPARE(r.Pages(5, 2), pages);
    }

    void printerStatusTexts_data() {
        QTest::addColumn<int>("state");
        QTest::addColumn<QStringList>("reasons");
        QTest::addColumn<QString>("text");
        QTest::newRow("idle") << int(QPrinter::Idle) << QStringList{} << "Ready";
        QTest::newRow("printing") << int(QPrinter::Active) << QStringList{"none"} << "Printing";
        QTest::newRow("stopped") << int(QPrinter::Aborted) << QStringList{} << "Paused";
        // The reasons are given with the jam first, yet the text names the door first. The state
        // and the reasons are merged into flags, so the order of the result comes from the table
        // and not from the caller.
        QTest::newRow("error with reasons in table order")
            << int(QPrinter::Error) << QStringList{"media-jam-error", "door-open-report"}
            << "Printer Door Open; Printer Error; Paper Jam";
        QTest::newRow("offline reason") << int(QPrinter::Idle) << QStringList{"offline-report"} << "Offline";
        // A reason that is not in the table must not pass as "Ready", although the printer reports
        // itself idle.
        QTest::newRow("only an unknown reason") << int(QPrinter::Idle) << QStringList{"cosmic-rays"} << "Status Unknown";
        QTest::newRow("unknown state") << 99 << QStringList{} << "Status Unknown";
    }
    void printerStatusTexts() {
        QFETCH(int, state);
        QFETCH(QStringList, reasons);
        QFETCH(QString, text);
        QCOMPARE(PrinterStatusText(PrinterStatusFlags(state, reasons)), text);
        // The second argument reports the printer as offline even when no flag is set.
        QCOMPARE(PrinterStatusText(0, true), QStringLiteral("Offline"));
    }

    void helpNamesTheExport() {
        QProcess p;
        p.start(QStringLiteral(SUMVELLE_APP), {QStringLiteral("--help")});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        // The text must arrive on standard output with exit code 0, since help that was asked for
        // is not an error.
        QVERIFY(p.readAllStandardOutput().contains("--export-pdf TAPE.smvl OUT.pdf"));
    }

    void pageSetupShowsLocaleUnitsAndStoresOnOk_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("group");
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("top");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("storedInches");
        // The configuration holds inches, while the German dialog shows and reads centimetres with
        // a decimal comma. 2.0 / 2.54 inches appear as "2,00", and a typed "5,08" is stored as
        // 2.0.
        QTest::newRow("German: centimetres") << "de_DE" << 1005 << "2,00"
                                             << "2,50"
                                             << "5,08" << 2.0;
        QTest::newRow("U.S.: inches") << "en_US" << 1004 << "0.75"
                                      << "1.00"
                                      << "1.5" << 1.5;
    }
    void pageSetupShowsLocaleUnitsAndStoresOnOk() {
        QFETCH(QString, locale);
        QFETCH(int, group);
        QFETCH(QString, left);
        QFETCH(QString, top);
        QFETCH(QString, typed);
        QFETCH(double, storedInches);
        sv::CConfig& c = sv::Config();
        const bool us = locale == QLatin1String("en_US");
        c.PrintMarginLeft = c.PrintMarginRight = us ? 0.75 : 2.0 / 2.54;
        c.PrintMarginTop = c.PrintMarginBottom = us ? 1.0 : 2.5 / 2.54;
        c.Header = QStringLiteral("&cH");
        c.PrintHeader = true;
        // The locale is passed in, so units and decimal sign do not depend on the machine that
        // runs the test.
        CPrintDialogPageSetup dialog(nullptr, QLocale(locale));
        QCOMPARE(dialog.marginsBox()->title(), Text(group));
        // The margin fields are numbered left, right, top, bottom from 0 to 3.
        QCOMPARE(dialog.marginField(0)->text(), left);
        QCOMPARE(dialog.marginField(2)->text(), top);
        QVERIFY(dialog.helpText()->toPlainText().startsWith(
            QStringLiteral("Available placeholder symbols:")));

        // Letters in a margin: message 1003 and zero.
        dialog.marginField(1)->setText(QStringLiteral("abc"));
        // Setting the text from code does not take the path a user's edit would, so the validation
        // is called directly. It reports the entry and puts a zero in the locale's format into the
        // field.
        dialog.ValidateMargin(1);
        QVERIFY(SawMessage(CPrintDialogPageSetup::IDS_INVALID_NUMBER));
        QCOMPARE(dialog.marginField(1)->text(), QLocale(locale).toString(0.0, 'f', 2));
        // So are numbers no paper has as a margin: they would print blank pages.
        for (const QString& absurd : {QStringLiteral("nan"), QStringLiteral("inf"), QStringLiteral("-5"),
                                      QLocale(locale).toString(1e9, 'f', 0)}) {
            // "nan" and "inf" can be read as numbers, so a check that the text parses is not
            // enough; the value has to be in range too.
            dialog.marginField(1)->setText(absurd);
            dialog.ValidateMargin(1);
            QVERIFY2(SawMessage(CPrintDialogPageSetup::IDS_INVALID_NUMBER), qPrintable(absurd));
            QCOMPARE(dialog.marginField(1)->text(), QLocale(locale).toString(0.0, 'f', 2));
        }
        // The help text cannot be changed.
        dialog.helpText()->insertPlainText(QStringLiteral("xyz"));
        QVERIFY(dialog.helpText()->toPlainText().startsWith(
            QStringLiteral("Available placeholder symbols:")));
        // The header switched off keeps its template.
        dialog.headerCheck()->setChecked(false);
        QVERIFY(!dialog.headerField()->isEnabled());
        dialog.marginField(0)->setText(typed);
        // This field is not validated before the dialog is accepted, unlike the right margin
        // above. The stored bottom margin must then stay as it was, while the right one stores the
        // zero that validation put in its field.
        dialog.marginField(3)->setText(QStringLiteral("junk"));
        dialog.accept();
        // Compared with a tolerance because 5.08 / 2.54 need not give exactly 2.0 in floating
        // point.
        QVERIFY(std::abs(c.PrintMarginLeft - storedInches) < 1e-9);
        QCOMPARE(c.PrintMarginRight, 0.0);
        QVERIFY(std::abs(c.PrintMarginBottom - (us ? 1.0 : 2.5 / 2.54)) <
                1e-9);  // unparsable: kept
        QVERIFY(!c.PrintHeader);
        QCOMPARE(c.Header, QStringLiteral("&cH"));
    }

    // Tab runs through each check box and its field, past the help text to OK,
    // and Enter in the help text confirms.
    void pageSetupKeyboardReachesOk() {
        sv::CConfig& c = sv::Config();
        // Both check boxes have to be on, because a disabled field is skipped by Tab and the
        // expected order would not hold.
        c.PrintHeader = c.PrintFooter = true;
        CPrintDialogPageSetup dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Keyboard focus needs an active window, so the dialog is shown and activated before the
        // first setFocus.
        QApplication::setActiveWindow(&dialog);
        dialog.headerCheck()->setFocus();
        const QList<QWidget*> order = {dialog.headerField(), dialog.footerCheck(), dialog.footerField(),
                                       dialog.helpText()};
        for (QWidget* next : order) {
            // The key goes to the widget that has the focus at that moment, so each step starts
            // where the last one ended.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(qobject_cast<QPushButton*>(QApplication::focusWidget()));
        dialog.helpText()->setFocus();
        // A plain text field would normally take Return as a line break. Here it has to reach the
        // dialog and accept it.
        QTest::keyClick(dialog.helpText(), Qt::Key_Return);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    void pageSetupCancelStoresNothing() {
        sv::CConfig& c = sv::Config();
        c.PrintMarginLeft = 1.25;
        c.Footer = QStringLiteral("&g");
        CPrintDialogPageSetup dialog(nullptr, QLocale(QStringLiteral("en_US")));
        dialog.marginField(0)->setText(QStringLiteral("3.00"));
        dialog.footerField()->setText(QStringLiteral("changed"));
        dialog.footerCheck()->setChecked(false);
        // The edits touch a margin, a text and a check box, so each kind of setting is shown to be
        // written on OK and not while typing.
        dialog.reject();
        QCOMPARE(c.PrintMarginLeft, 1.25);
        QCOMPARE(c.Footer, QStringLiteral("&g"));
        QVERIFY(c.PrintFooter);
    }

    // The preview lays out the page table only and draws the page it shows, when it
    // shows it; the page buttons and the label follow.
    void printPageDrawsOnlyThePageShown() {
        const QString path = QDir(sv::test::TempRoot()).filePath(QStringLiteral("long.txt"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        for (int i = 1; i <= 3000; ++i) f.write(QByteArray("line ") + QByteArray::number(i) + '\n');
        f.close();
        CDocManager docs;
        CMainFrame frame(docs);
        auto* controller = new CPrintController(frame);
        CSumvelleDoc* doc = docs.OpenDocumentFile(path, false);
        QVERIFY(doc);
        frame.resize(1000, 700);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));

        QVERIFY(frame.OnCommand(cmd::ID_FILE_PRINT_PREVIEW));
        CBackstagePagePrint* page = controller->printPage();
        QVERIFY(page);
        CPrintPreview* preview = page->preview();
        QCOMPARE(preview->accessibleName(), Text(62536));
        const int count = preview->pageCount();
        // With many pages in the table, drawing just the one on show can be told from drawing them
        // all.
        QVERIFY2(count >= 20, qPrintable(QString::number(count)));
        QList<int> drawn;
        // The original function is kept and called from the replacement, so the pages are still
        // painted while their numbers are recorded.
        const auto draw = preview->drawPage;
        preview->drawPage = [&](QPainter& p, const CSumvelleViewPrint& job, int n) {
            drawn << n;
            draw(p, job, n);
        };
        // The pages drawn since the last call, once the paints have come.
        auto drawnPages = [&] {
            // Waits for a first paint, then 50 ms more to catch pages painted after it. The set
            // counts a page once even if it is painted repeatedly, and is empty when no paint
            // arrives in time.
            if (!QTest::qWaitFor([&] { return !drawn.isEmpty(); })) return QSet<int>{};
            QTest::qWait(50);
            const QSet<int> pages(drawn.begin(), drawn.end());
            drawn.clear();
            return pages;
        };
        auto shown = [&] {
            // Grabbing the viewport paints it and so adds to the record. Clearing the record
            // afterwards keeps that paint out of the next comparison.
            const QImage image = preview->viewport()->grab().toImage();
            drawn.clear();
            return image;
        };
        auto label = [&](int n) { return QStringLiteral("Page %1 of %2").arg(n).arg(count); };
        auto button = [&](int nameId) {
            // Buttons are found by their accessible name from the string table, so the search also
            // proves that a screen reader has a name to read out.
            for (QPushButton* b : page->findChildren<QPushButton*>())
                if (b->accessibleName() == Text(nameId)) return b;
            return static_cast<QPushButton*>(nullptr);
        };
        QPushButton* previous = button(62534);
        QPushButton* next = button(62535);
        QVERIFY(previous && next);

        QCOMPARE(drawnPages(), QSet<int>{1});
        QCOMPARE(page->pageLabel()->text(), label(1));
        QVERIFY(!previous->isEnabled() && next->isEnabled());
        const QImage first = shown();

        // Next through the accessibility API, as a screen reader presses it.
        QAccessibleInterface* nextAccessible = QAccessible::queryAccessibleInterface(next);
        QVERIFY(nextAccessible && nextAccessible->actionInterface());
        nextAccessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(preview->currentPage(), 2);  // the press animates the click
        QCOMPARE(drawnPages(), QSet<int>{2});
        QCOMPARE(page->pageLabel()->text(), label(2));
        QVERIFY(shown() != first);

        page->ShowPage(count);
        // A jump to the last page must not paint the pages in between.
        QCOMPARE(drawnPages(), QSet<int>{count});
        QCOMPARE(page->pageLabel()->text(), label(count));
        QVERIFY(previous->isEnabled() && !next->isEnabled());
        previous->click();
        QCOMPARE(drawnPages(), QSet<int>{count - 1});
        QCOMPARE(page->pageLabel()->text(), label(count - 1));

        // The zoom slider sets the zoom (away from the fitted one); the page stays current.
        QVERIFY(page->zoomSlider()->value() > 30);
        page->zoomSlider()->setValue(30);
        QVERIFY(!preview->isFitting());
        // The slider holds percent and the preview a factor, hence the rounding of 0.30 * 100.
        QCOMPARE(qRound(preview->zoomFactor() * 100), 30);
        QCOMPARE(preview->currentPage(), count - 1);
        // At 30 percent neighbouring pages may be in view as well, so the set has to contain the
        // current page but need not be limited to it.
        QVERIFY(drawnPages().contains(count - 1));

        // A tape that changes under the open page is laid out again.
        doc->SelectAll();
        doc->DeleteSelectionCommand();
        // Checked without waiting: the new layout has to be in place as soon as the command
        // returns. The page that was current no longer exists, so the preview must fall back to
        // page 1.
        QCOMPARE(preview->pageCount(), 1);
        QCOMPARE(page->pageLabel()->text(), QStringLiteral("Page 1 of 1"));
        QCOMPARE(drawnPages(), QSet<int>{1});
        // With the modified flag cleared, closing the frame has no unsaved change to ask about.
        doc->SetModifiedFlag(false);
        frame.close();
    }

    // The print page's font slider re-lays the preview; the view gets its size back.
    void printPageFontSliderAndQuestionOnlyForRealPrints() {
        CDocManager docs;
        CMainFrame frame(docs);
        auto* controller = new CPrintController(frame);
        CSumvelleDoc* doc = docs.NewDocument();
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        QString many;
        for (int i = 0; i < 120; ++i) many += QStringLiteral("+%1\n").arg(i + 1);
        doc->TypeText(many);
        // The division by zero makes an error line, and that is what message 1009 is about.
        TypeChars(*doc, QStringLiteral("+1/0\n"));
        QVERIFY2(AnyError(doc->tape()), "no error line");
        CSumvelleView* view = frame.activeView();
        const int initial = view->fonts().pointSize;

        // The application menu's Print opens the page; Ctrl+P on it closes it.
        QVERIFY(frame.OnCommand(cmd::ID_FILE_PRINT));
        QVERIFY(controller->printPage() && controller->printPage()->isVisible());
        QVERIFY(frame.OnCommand(cmd::ID_FILE_PRINT_PREVIEW));
        QVERIFY(!controller->printPage());

        QVERIFY(frame.OnCommand(cmd::ID_FILE_PRINT_PREVIEW));
        CBackstagePagePrint* page = controller->printPage();
        QVERIFY(page && page->isVisible());
        QVERIFY(!SawMessage(1009));  // the preview never asks
        // The count at the view's own size. It serves twice: the larger font must exceed it, and
        // Quick Print at the end must match it.
        const int pagesBefore = page->preview()->pageCount();
        page->SetFontSize(20);
        QCOMPARE(view->fonts().pointSize, 200);
        QCOMPARE(page->fontLabel()->text(), QStringLiteral("20pt"));
        QVERIFY(page->preview()->pageCount() > pagesBefore);
        QVERIFY(page->pageLabel()->text().contains(QString::number(page->preview()->pageCount())));

        // Print from the page asks once; declining writes nothing.
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("flawed.pdf"));
        int asked = 0;
        // Takes the place of the file dialog and counts its calls, so the test can tell whether
        // printing got as far as asking for a name.
        controller->askPdfPath = [&](const QString&) {
            ++asked;
            return pdf;
        };
        controller->printer().setOutputFormat(QPrinter::PdfFormat);
        // The answer has to be queued before the click, because the question comes up while the
        // click is being handled.
        fixture.QueueAnswers({sv::IDNO});
        page->printButton()->click();
        // The page closes and the view gets its font size back even when the question is declined.
        QVERIFY(!controller->printPage());
        QCOMPARE(view->fonts().pointSize, initial);
        const QList<sv::MsgBoxRequest> messages = fixture.TakeMessages();
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].text, Text(1009));
        // The question about errors comes before the file name, so after a No the name is not
        // asked for at all.
        QCOMPARE(asked, 0);
        QVERIFY(!QFile::exists(pdf));

        // Printed from the page at the slider's size, though the view has its own back.
        auto pdfPages = [](const QString& path) {
            const QRegularExpressionMatch m =
                QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)"))
                    .match(RunTool(QStringLiteral("pdfinfo"), {path}));
            return m.hasMatch() ? m.captured(1).toInt() : -1;
        };
        QVERIFY(frame.OnCommand(cmd::ID_FILE_PRINT_PREVIEW));
        // The earlier page closed with the first print, so the pointer is fetched again and the
        // font size has to be set again.
        page = controller->printPage();
        page->SetFontSize(20);
        // Read before the click, because printing closes the page and its preview with it.
        const int pagesAt20 = page->preview()->pageCount();
        fixture.QueueAnswers({sv::IDYES});
        page->printButton()->click();
        QCOMPARE(asked, 1);
        QCOMPARE(view->fonts().pointSize, initial);
        if (!QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
            QCOMPARE(pdfPages(pdf), pagesAt20);

        // Quick Print with the last settings: PDF output asks for the file name.
        QFile::remove(pdf);
        fixture.QueueAnswers({sv::IDYES});
        QVERIFY(frame.OnCommand(cmd::ID_FILE_PRINT_DIRECT));
        QCOMPARE(asked, 2);
        QVERIFY(QFileInfo(pdf).size() > 0);
        // Quick Print uses the view's own size, so the file has as many pages as the preview had
        // before the slider was moved.
        if (!QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
            QCOMPARE(pdfPages(pdf), pagesBefore);
        doc->SetModifiedFlag(false);
        frame.close();
    }

    // The page covers the frame: the frame's keys and panes do not act under it,
    // and it prints the document it shows.
    void printPageTakesTheInputItCovers() {
        CDocManager docs;
        CMainFrame frame(docs);
        auto* controller = new CPrintController(frame);
        CSumvelleDoc* other = docs.NewDocument();
        other->TypeText(QStringLiteral("other\n"));
        CSumvelleDoc* shown = docs.NewDocument();
        shown->TypeText(QStringLiteral("shown\n"));
        frame.Activate(shown);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        QVERIFY(frame.OnCommand(cmd::ID_FILE_PRINT_PREVIEW));
        CBackstagePagePrint* page = controller->printPage();
        QVERIFY(page && page->isVisible());
        // The tape's text is kept to show that the digits typed below do not get into it.
        const QString before = QString::fromStdU16String(shown->tape().GetText(u"\n"));
        QTest::keyClick(page, Qt::Key_F4);  // the Scratchpad's key
        // Ctrl+N would add a third document; the count of two below shows that it did not reach
        // the frame.
        QTest::keyClick(page, Qt::Key_N, Qt::ControlModifier);
        QTest::keyClicks(page, QStringLiteral("77"));
        QCOMPARE(frame.activeView()->document(), shown);
        QCOMPARE(docs.documents().size(), 2);
        QCOMPARE(QString::fromStdU16String(shown->tape().GetText(u"\n")), before);
        QVERIFY(!frame.activeView()->isEnabled());
        // A change of document by other means still prints what the page shows.
        frame.Activate(other);
        QTemporaryDir dir;
        QString proposed;
        controller->askPdfPath = [&](const QString& name) {
            proposed = name;
            return dir.filePath(QStringLiteral("shown.pdf"));
        };
        controller->printer().setOutputFormat(QPrinter::PdfFormat);
        page->printButton()->click();
        QVERIFY(!controller->printPage());
        // The other document is active by now, but the proposed file name still comes from the one
        // the page was opened for.
        QCOMPARE(QFileInfo(proposed).completeBaseName(), shown->title());
        // The view was disabled while the page covered it and has to accept input again once the
        // page is gone.
        QVERIFY(frame.activeView()->isEnabled());
        other->SetModifiedFlag(false);
        shown->SetModifiedFlag(false);
        frame.close();
    }
};

// Supplies main with the application object that widgets need. The moc file is included below
// because a class with Q_OBJECT that is defined in a source file needs its generated code in the
// same file.
QTEST_MAIN(TestPrint)
#include "test_print.moc"
