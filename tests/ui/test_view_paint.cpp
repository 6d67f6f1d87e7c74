// Pixel facts of the painted tape: where text starts, the ruling, the error
// zigzag, the result box and the margin rule colours.
#include <QApplication>
#include <QFontDatabase>
#include <QTest>

#include "support/fixture.h"
#include "view/tape_renderer.h"
#include "view_harness.h"

using sv::test::ViewHarness;

namespace {

// qGray weighs red 11/32, green 16/32 and blue 5/32, so pure red gives 87 and counts as ink too,
// while light tints stay above the limit.
bool IsInk(QRgb c) { return qGray(c) < 110; }
bool IsPureRed(QRgb c) { return qRed(c) == 255 && qGreen(c) == 0 && qBlue(c) == 0; }

// Leftmost ink pixel in the rows [top, top + height), -1 when none.
int LeftmostInk(const QImage& image, int top, int height, int fromX) {
    // Columns form the outer loop, so the first hit has the smallest x whatever its row.
    for (int x = fromX; x < image.width(); ++x)
        for (int y = top; y < top + height && y < image.height(); ++y)
            if (IsInk(image.pixel(x, y))) return x;
    return -1;
}

// Averages over [x0, x1), which must not be empty because the width is the divisor. Over a long
// row a stray dark pixel hardly moves the mean, while a drawn rule lowers it clearly.
double RowGray(const QImage& image, int y, int x0, int x1) {
    double sum = 0;
    for (int x = x0; x < x1; ++x) sum += qGray(image.pixel(x, y));
    return sum / (x1 - x0);
}

}  // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the rows for its namesake,
// and cleanup runs after every row, so an unexpected dialog is reported against the row that
// raised it.
class TestViewPaint : public QObject {
    Q_OBJECT
    sv::test::UiFixture fixture;

private slots:
    void initTestCase() { fixture.Start(); }
    void cleanup() { fixture.CheckNoDialogs(); }

    void textStartsAtTheLeftMargin_data() {
        QTest::addColumn<bool>("scratchpad");
        QTest::addColumn<int>("paper");
        QTest::newRow("normal, yellow") << false << int(PaperYellow);
        QTest::newRow("normal, no paper") << false << int(PaperNone);
        QTest::newRow("scratchpad, no paper") << true << int(PaperNone);
        QTest::newRow("scratchpad, gray") << true << int(PaperGray);
    }
    void textStartsAtTheLeftMargin() {
        QFETCH(bool, scratchpad);
        QFETCH(int, paper);
        ViewHarness h(scratchpad, paper);
        h.doc->TypeText(QStringLiteral("HHHH"));
        const int expected = h.margins().left;
        if (!scratchpad || paper == PaperNone)
            QCOMPARE(expected, 40);
        else
            QVERIFY2(expected > 40 + 4, "the Scratchpad's labels widen its margin");
        const QImage image = h.Grab();
        // The search starts at 20, well left of the margin, so text drawn too early is caught. On
        // yellow paper the margin rule, about 10 pixels left of the text, lies in this range too
        // and must stay lighter than ink.
        const int x = LeftmostInk(image, h.margins().top, h.fonts().lineHeight, 20);
        // A result of -1 fails the first condition. Half a cell of slack allows for the blank
        // space a font leaves before the stem of the H.
        QVERIFY2(x >= expected && x < expected + h.fonts().charWidth / 2,
                 qPrintable(QStringLiteral("first ink at %1, margin %2").arg(x).arg(expected)));
    }

    void wideCharactersStayInTheirCells() {
        ViewHarness h(false, PaperNone);
        // Ten CJK characters: no ink of their glyphs reaches past their ten cells
        // (the caret stands in the eleventh).
        h.doc->TypeText(QString::fromUtf8("\u65e5\u672c\u8a9e\u30c6\u30ad\u30b9\u30c8\u6df7\u5728\u6587"));
        const QImage image = h.Grab();
        const int cw = h.fonts().charWidth;
        // The eleventh cell is skipped because the caret would count as ink. With a margin of 40
        // and cells 10 wide the search starts at 150; glyphs set at their usual double width would
        // run well past that.
        const int end = h.margins().left + 11 * cw;
        const int x = LeftmostInk(image, h.margins().top, h.fonts().lineHeight, end);
        QVERIFY2(x < 0, qPrintable(QStringLiteral("ink at %1, past the ten cells ending at %2").arg(x).arg(end)));
    }

    void rulingLiesOnTheBaselines() {
        ViewHarness h(false, PaperWhite);
        const QImage image = h.Grab();
        const int lh = h.fonts().lineHeight, top = h.margins().top;
        // Starting 20 pixels right of the margin keeps the caret at column 0 out of the averages.
        const int x0 = h.margins().left + 20, x1 = image.width() - 30;
        for (int row = 0; row < 5; ++row) {
            const int baseline = top + row * lh + h.fonts().ascent;
            const double rule = RowGray(image, baseline, x0, x1);
            // The range stops one row short of the neighbouring rules. With a line height of 20
            // and a baseline at 45, it covers 26 to 64, leaving out the rules at 25 and 65.
            for (int y = baseline - lh + 1; y < baseline + lh; ++y) {
                if (y == baseline || y < top) continue;
                QVERIFY2(RowGray(image, y, x0, x1) > rule + 15,
                         qPrintable(QStringLiteral("row %1: y %2 is as dark as the rule at %3").arg(row).arg(y).arg(baseline)));
            }
        }
    }

    void faultyLineGetsARedZigzag() {
        ViewHarness h(false, PaperNone);
        h.doc->TypeText(QStringLiteral("x = 1 +"));
        sv::TapeLine* line = h.tape().Line(0);
        QVERIFY(line);
        QVERIFY2(line->error != sv::ErrNone, "a definition without its operand is faulty");
        const QImage image = h.Grab();
        // The teeth take up three pixel rows, yz to yz + 2, which are the last three of the text
        // line.
        const int yz = h.margins().top + h.fonts().lineHeight - 3;
        const int x0 = h.margins().left;
        // The zigzag: (px, yz) down to (px + 2, yz + 2), period 4.
        for (int px = x0; px + 2 <= x0 + static_cast<int>(line->text.size()) * h.fonts().charWidth - 2; px += 4) {
            // The seven characters with cells 10 wide span 70 pixels, so the teeth checked start
            // at offsets 0, 4 and so on up to 64.
            QVERIFY2(IsPureRed(image.pixel(px, yz)), qPrintable(QStringLiteral("top of tooth at %1").arg(px)));
            QVERIFY2(IsPureRed(image.pixel(px + 2, yz + 2)), qPrintable(QStringLiteral("bottom at %1").arg(px + 2)));
        }
        // A correct line has none.
        h.doc->TypeText(QStringLiteral("\n+5"));
        const QImage second = h.Grab();
        // One line height further down are the same three rows of the second line, so the zigzag
        // still under the first line is not picked up.
        const int y2 = yz + h.fonts().lineHeight;
        for (int x = x0; x < x0 + 4 * h.fonts().charWidth; ++x)
            for (int dy = 0; dy < 3; ++dy) QVERIFY(!IsPureRed(second.pixel(x, y2 + dy)));
    }

    void resultBoxFollowsTheCaret() {
        ViewHarness h(false, PaperNone);
        // Typed as key events through the view, since it is the Enter key that closes the block
        // and inserts the separator and the result.
        h.Type(QStringLiteral("+10\n+20\n"));
        int resultLine = -1;
        // The loop takes the line after the last separator. As i stays below LineCount, that line
        // exists; -1 remains when no separator has a line below it.
        for (int i = 1; i < h.tape().LineCount(); ++i)
            if (h.tape().Line(i - 1)->kind == sv::LineKind::Separator) resultLine = i;
        QVERIFY2(resultLine > 0, "Enter below two calculation lines closes the block");
        const int separator = resultLine - 1;
        // One pixel left of column 0, halfway down the separator line: clear of text and caret,
        // yet inside the box, which has to reach up over the separator.
        const QPoint probe = h.Cell(separator, 0, QPoint(-1, h.fonts().lineHeight / 2));
        const QRgb boxFill = qRgb(240, 240, 240);

        // The caret is set on the tape directly, so UpdateCaret has to follow before the view's
        // resultCaretLine is read.
        h.tape().SetCaret(resultLine, 0);
        h.view->UpdateCaret();
        QCOMPARE(h.view->resultCaretLine(), resultLine);
        QCOMPARE(h.Grab().pixel(probe), boxFill);

        // In the comment after the number the box goes away.
        const int end = static_cast<int>(h.tape().Line(resultLine)->text.size());
        h.tape().SetCaret(resultLine, end);
        h.Type(QStringLiteral(" total"));
        // The line has grown by the typed comment, so its length is read again; the earlier end
        // would put the caret back between number and comment.
        h.tape().SetCaret(resultLine, static_cast<int>(h.tape().Line(resultLine)->text.size()));
        h.view->UpdateCaret();
        QCOMPARE(h.view->resultCaretLine(), -1);
        QVERIFY(h.Grab().pixel(probe) != boxFill);
    }

    void marginRuleIsGreenForTheScratchpadAndPinkOtherwise_data() {
        QTest::addColumn<bool>("scratchpad");
        QTest::addColumn<int>("paper");
        for (int paper : {int(PaperGray), int(PaperYellow), int(PaperWhite)}) {
            QTest::addRow("normal %d", paper) << false << paper;
            QTest::addRow("scratchpad %d", paper) << true << paper;
        }
    }
    void marginRuleIsGreenForTheScratchpadAndPinkOtherwise() {
        QFETCH(bool, scratchpad);
        QFETCH(int, paper);
        ViewHarness h(scratchpad, paper);
        const QImage image = h.Grab();
        // Both columns must show the tint. A neutral background has equal red and green and would
        // fail either check, so a missing rule is noticed.
        for (int dx : {11, 9}) {
            const QRgb c = image.pixel(h.margins().left - dx, image.height() / 2);
            if (scratchpad)
                QVERIFY2(qGreen(c) > qRed(c) + 20, qPrintable(QString::number(c, 16)));
            else
                QVERIFY2(qRed(c) > qGreen(c) + 20, qPrintable(QString::number(c, 16)));
        }
    }

    // The renderer's own rules that a pixel test would only show indirectly.
    void operandNumbersRunOnThroughChainedBlocks() {
        ViewHarness h(false, PaperNone);
        h.Type(QStringLiteral("+1\n+2\n"));
        // The second plus sign starts a new line without Enter, which makes six lines in all.
        h.Type(QStringLiteral("+3+4"));
        QStringList numbers;
        for (int i = 0; i < h.tape().LineCount(); ++i) numbers << QString::number(OperandNumber(h.tape(), i));
        // The separator and the result count as 0 and do not reset the numbering: the first block
        // ends at 2, so +3 is operand 3.
        QCOMPARE(numbers.join(QLatin1Char(' ')), QStringLiteral("1 2 0 0 3 4"));
    }

    void copyIconSizeFollowsTheLineHeight_data() {
        QTest::addColumn<int>("pointSize");
        QTest::newRow("small") << 80;
        QTest::newRow("normal") << 120;
        QTest::newRow("large") << 240;
    }
    void copyIconSizeFollowsTheLineHeight() {
        QFETCH(int, pointSize);
        ViewHarness h(false, PaperNone);
        h.view->SetTapeFont(QStringLiteral("No Such Face"), pointSize);
        h.Type(QStringLiteral("+1\n+2\n"));
        // The image is not needed, but the view has to paint with the new font before the icon's
        // rectangle is read.
        h.Grab();
        const int lh = h.fonts().lineHeight;
        // A line height of 25 gives 22, one of 15 to 24 gives 14, and one of 14 gives 12, so the
        // icon stays lower than its line.
        const int expected = lh > 24 ? 22 : (lh > 14 ? 14 : lh - 2);
        QCOMPARE(h.view->copyIconRect().width(), expected);
        // QRect::right() is the last column inside, hence the + 1. With a margin of 40 the icon
        // ends just before x = 27.
        QCOMPARE(h.view->copyIconRect().right() + 1, h.margins().left - 13);
    }

    void missingFaceFallsBackToAFixedPitchFont() {
        CSumvelleFonts f;
        f.Create(QStringLiteral("No Such Face"), nullptr, 120);
        QVERIFY(!f.faceName.isEmpty());
        // Text positions are computed as column times charWidth, so a proportional fallback would
        // put caret and glyphs out of step.
        QVERIFY(QFontDatabase::isFixedPitch(f.faceName));
    }
};

// The Q_OBJECT class is defined in a source file, so its moc output has to be included here, after
// the class.
QTEST_MAIN(TestViewPaint)
#include "test_view_paint.moc"
