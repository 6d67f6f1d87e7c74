/*
 * Paints the visible part of a tape: paper, margin labels, selection, copy icons, operand numbers,
 * tokens and error underlines. PaintTape works out which rows meet the clip and draws them from
 * top to bottom, carrying the selection band and operand count of earlier rows along. Document
 * positions become client positions by subtracting the scroll offsets vp.sx and vp.sy. Screen
 * paints share caches of shaped text and composed margin rules that live as long as the process;
 * printers shape their text anew.
 */
#include "view/tape_renderer.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>
#include <QtMath>
#include <QHash>
#include <QStaticText>
#include <QPaintDevice>
#include <algorithm>
#include <cmath>

#include "settings/config.h"
#include <vector>

#include "engine/line_rules.h"
#include "engine/tape.h"

using sv::LineKind;
using sv::TokenType;

namespace {

const QColor kRuleNormal(255, 201, 201);
const QColor kRuleScratchpad(169, 207, 169);
const QColor kLabel(208, 208, 208);
const QColor kBand(240, 240, 240);
const QColor kBandEdge(208, 208, 208);
const QColor kSelFillFocus(180, 215, 255), kSelLineFocus(130, 175, 225);
const QColor kSelFill(220, 220, 220), kSelLine(160, 160, 160);
const QColor kResultFill(240, 240, 240), kResultLine(208, 208, 208);
const QColor kNameFill(252, 227, 152), kNameLine(220, 195, 120);
const QColor kOperand(120, 120, 221);
const QColor kSepDark(96, 96, 96), kSepLight(176, 176, 176);
const QColor kUndefinedVariable(139, 0, 0);

// Rounds down for negative values too, so that FloorMod lies in [0, b) for a positive b.
// FloorDiv(-3, 10) is -1 and FloorMod(-3, 10) is 7, where % would give -3, no valid column of a
// tile.
int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int FloorMod(int a, int b) { return a - FloorDiv(a, b) * b; }

bool IsSeparator(const sv::Tape& tape, int index) {
    const sv::TapeLine* l = tape.Line(index);
    // Callers ask about the row above, so the index can be -1; a null line counts as no separator.
    return l && l->kind == LineKind::Separator;
}

// A box with 2 x 2 corners covering [left, right) x [top, bottom).
void RoundBox(QPainter& p, int left, int top, int right, int bottom, const QColor& fill,
              const QColor& line) {
    if (right - left < 2 || bottom - top < 2) return;
    p.setPen(line);
    p.setBrush(fill);
    // A one-pixel outline reaches one pixel beyond the rectangle's width and height, hence the 1
    // taken off each.
    p.drawRoundedRect(QRect(left, top, right - left - 1, bottom - top - 1), 1, 1);
    p.setBrush(Qt::NoBrush);
}

// Horizontal pixels [a, b] of row y, when not empty.
void HLine(QPainter& p, int a, int b, int y) {
    if (b >= a) p.drawLine(a, y, b, y);
}

// right is exclusive: the first pixel after the band.
struct Band {
    bool valid = false;
    int left = 0;
    int right = 0;
};

// The selection band of row i in client coordinates, or none.
Band SelectionBand(const sv::Tape& tape, const sv::Selection& s, int i, int x0, int cw) {
    Band b;
    // Columns become pixels by cw. Rows before the end row get one extra cell for their line
    // break: with x0 40, cw 8, 5 characters and start column 2, the band begins at 56 and is (5 -
    // 2 + 1) * 8 = 32 wide.
    if (s.IsEmpty() || i < s.startLine || i > s.endLine) return b;
    const sv::TapeLine* line = tape.Line(i);
    const int n = line ? static_cast<int>(line->text.size()) : 0;
    int left = x0, width = 0;
    if (s.startLine == s.endLine) {
        left = x0 + s.startColumn * cw;
        width = (s.endColumn - s.startColumn) * cw;
    } else if (i == s.startLine) {
        left = x0 + s.startColumn * cw;
        width = (n - s.startColumn + 1) * cw;
    } else if (i == s.endLine) {
        // The end row has no break cell, so an end column of 0 gives a valid band of width 0;
        // PaintTape uses it to close the outline of the row above.
        width = s.endColumn * cw;
    } else {
        width = (n + 1) * cw;
    }
    // A row whose break is selected shows at least one cell, even if the start column lies past
    // its text.
    if (i < s.endLine) width = std::max(width, cw);
    b.valid = true;
    b.left = left;
    b.right = left + std::max(0, width);
    return b;
}

// Copies an image repeated over rect; (ox, oy) is the image point that lands on
// the rectangle's top-left corner. Plain blits: no texture brush, no blending.
void BlitTiled(QPainter& p, const QRect& rect, const QImage& image, int ox, int oy) {
    if (image.isNull()) return;
    // The first tile begins at the offset, later ones at 0. With an image 100 wide, ox 70 and a
    // rectangle 150 wide, the pieces are 30, 100 and 20. ox and oy must lie inside the image: at
    // ox equal to its width the step would be 0 and the loop would not end.
    for (int y = rect.top(), sy = oy; y <= rect.bottom(); sy = 0) {
        const int h = std::min(image.height() - sy, rect.bottom() + 1 - y);
        for (int x = rect.left(), sx = ox; x <= rect.right(); sx = 0) {
            const int w = std::min(image.width() - sx, rect.right() + 1 - x);
            p.drawImage(QPoint(x, y), image, QRect(sx, sy, w, h));
            x += w;
        }
        y += h;
    }
}

// Shaped token texts of the screen fonts, so that a paint only blits glyphs.
// Cleared when the font changes or the cache grows large.
class StaticTextCache {
public:
    // The key is the text alone, so the map holds shapes of one font and is emptied when another
    // font comes. The returned reference holds until the next Get, which may clear or grow the
    // map.
    const QStaticText& Get(const QString& text, const QFont& font) {
        if (font != font_) {
            map_.clear();
            font_ = font;
        }
        auto it = map_.find(text);
        if (it == map_.end()) {
            if (map_.size() > 20000) map_.clear();
            QStaticText st(text);
            st.setTextFormat(Qt::PlainText);
            // Shaped for the identity transform, which is why UsesSharedShapes requires the
            // painter to have it.
            st.prepare(QTransform(), font);
            it = map_.insert(text, st);
        }
        return *it;
    }

private:
    QFont font_;
    QHash<QString, QStaticText> map_;
};

// Normal, small and bold text have a cache each; with a shared one, each change of font within a
// row would empty it.
StaticTextCache& NormalTextCache() {
    static StaticTextCache c;
    return c;
}
StaticTextCache& SmallTextCache() {
    static StaticTextCache c;
    return c;
}
StaticTextCache& BoldTextCache() {
    static StaticTextCache c;
    return c;
}

// Printers lay text out at their own resolution; only screen paints share shapes.
bool UsesSharedShapes(const QPainter& p) {
    return p.device() && p.device()->devType() != QInternal::Printer && p.worldTransform().isIdentity();
}

// A margin rule is the paper ANDed with the rule colour; each column is composed
// once per paper image and rule position instead of running a raster op per paint.
const QImage& RuleColumn(const QImage& paper, int docX, QRgb rule) {
    // The key is the image's cacheKey, which changes with its content, so a new paper does not
    // meet an old column. The returned reference points into the static vector and holds until the
    // next call, which may clear or move it.
    struct Entry {
        qint64 key;
        int x;
        QRgb rule;
        QImage column;
    };
    static std::vector<Entry> entries;
    for (const Entry& e : entries)
        if (e.key == paper.cacheKey() && e.x == docX && e.rule == rule) return e.column;
    // A paint takes up to four entries: two rules, each on the top strip and on the tile. Clearing
    // at eight keeps columns of former papers from piling up.
    if (entries.size() >= 8) entries.clear();
    QImage column = paper.copy(FloorMod(docX, paper.width()), 0, 1, paper.height());
    for (int y = 0; y < column.height(); ++y) {
        // Pixels are read as 32-bit QRgb, so the paper images must have such a format. The column
        // is one pixel wide, so each scan line is one pixel. ANDing white with the rule colour
        // gives the rule colour, darker paper shows through, and the alpha byte is forced opaque.
        QRgb* px = reinterpret_cast<QRgb*>(column.scanLine(y));
        *px = (*px & rule) | 0xFF000000u;
    }
    entries.push_back(Entry{paper.cacheKey(), docX, rule, std::move(column)});
    return entries.back().column;
}

void DrawBackground(QPainter& p, const CSumvelleFonts& f, const ViewMargins& m,
                    const TapePaintState& st, const TapeViewport& vp) {
    const QRect& clip = vp.clip;
    const int marginX = m.left - vp.sx;  // client x of the left margin
    const PaperCache& cache = SharedPaperCache();
    // The shared tile is used only if it was made for this paper and this line height; otherwise
    // its pattern would not meet the rows, and the paint falls back to white.
    const bool textured = HasTexture(st.paper) && cache.paper == st.paper && !cache.tile.isNull() &&
                          cache.lineHeight == f.lineHeight;
    if (!textured) {
        p.fillRect(clip, Qt::white);
        if (st.paper == PaperNone || !HasTexture(st.paper)) {
            // With a left margin of 40 and no scrolling the band covers x up to 29 and its edge
            // line is at 30. A textured paper whose tile does not fit gets neither.
            const int bandRight = marginX - 10;
            if (bandRight > clip.left()) {
                p.fillRect(QRect(QPoint(-vp.sx, clip.top()), QPoint(bandRight - 1, clip.bottom())),
                           kBand);
                p.fillRect(QRect(bandRight, clip.top(), 1, clip.height()), kBandEdge);
            }
        }
        return;
    }
    const int ruledTop = m.top - vp.sy;  // client y where tile row 0 begins
    // The part of the clip above the first row, which has its own strip. It is empty once the top
    // margin is scrolled out of the clip.
    QRect upper = clip.intersected(QRect(clip.left(), clip.top(), clip.width(), ruledTop - clip.top()));
    if (!upper.isEmpty()) {
        if (cache.topStrip.isNull() || cache.topStrip.height() < m.top)
            p.fillRect(upper, Qt::white);
        else
            BlitTiled(p, upper, cache.topStrip, FloorMod(upper.left() + vp.sx, cache.topStrip.width()),
                      upper.top() + vp.sy);
    }
    // From the first row down the tile repeats, counted from ruledTop, so it scrolls together with
    // the text.
    QRect lower = clip.intersected(QRect(clip.left(), ruledTop, clip.width(), clip.bottom() - ruledTop + 1));
    if (!lower.isEmpty())
        BlitTiled(p, lower, cache.tile, FloorMod(lower.left() + vp.sx, cache.tile.width()),
                  FloorMod(lower.top() - ruledTop, cache.tile.height()));
    if (clip.left() < marginX) {
        const QRgb rule = (st.scratchpad ? kRuleScratchpad : kRuleNormal).rgb();
        // Two rules, 11 and 9 pixels left of the text. Each uses the same image rows as the paper
        // beside it, so the texture runs through the rule without a break.
        for (int dx : {11, 9}) {
            const QRect strip(marginX - dx, clip.top(), 1, clip.height());
            if (!strip.intersects(clip)) continue;
            const QRect up = strip.intersected(upper.isEmpty() ? QRect() : upper);
            if (!up.isEmpty() && !cache.topStrip.isNull() && cache.topStrip.height() >= m.top)
                BlitTiled(p, up, RuleColumn(cache.topStrip, m.left - dx, rule), 0, up.top() + vp.sy);
            const QRect down = strip.intersected(lower);
            if (!down.isEmpty())
                BlitTiled(p, down, RuleColumn(cache.tile, m.left - dx, rule), 0,
                          FloorMod(down.top() - ruledTop, cache.tile.height()));
        }
    }
}

void DrawLabels(QPainter& p, const TapePaintState& st, const TapeViewport& vp) {
    const int s = st.labelStep;
    if (s <= 0 || st.labelText.isEmpty()) return;
    const int clipTop = vp.clip.top() + vp.sy;  // document y of the clip top
    const int n = std::max(1, (vp.clip.height() + s - 1) / s);
    p.save();
    p.setFont(st.labelFont);
    p.setPen(kLabel);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    const int ascent = QFontMetrics(st.labelFont).ascent();
    // Labels stand at document multiples of s, so they scroll with the text and a partial paint
    // puts them in the same places. With the clip's top at document y 250 and s 100, the first y
    // is 50 below it, which is document y 300.
    int y = s - FloorMod(clipTop, s) + vp.clip.top();
    // One label more than the steps in the clip: turned by -90 degrees the text runs upwards from
    // y, so a label that starts below the clip can reach into it.
    for (int k = 0; k <= n; ++k, y += s) {
        p.save();
        p.translate(2 - vp.sx, y);
        p.rotate(-90);
        p.drawText(0, ascent, st.labelText);
        p.restore();
    }
    p.restore();
}

void DrawCopyIcon(QPainter& p, const CSumvelleFonts& f, const TapePaintState& st, int x0, int y,
                  TapePaintResult& out) {
    const int lh = f.lineHeight;
    int s = 0, base = 0;
    // A line height of 30 takes the 22 pixel icon with the images from index 2, a height of 20
    // gives 14 pixels, and one of 10 gives 8. At 2 or less there is no room and no icon.
    if (lh > 24) {
        s = 22;
        base = 2;
    } else {
        s = lh > 14 ? 14 : lh - 2;
    }
    if (s <= 0) return;
    const QRect rect(x0 - s - 13, y + (lh - s) / 2 - f.descent + 1, s, s);
    out.copyIconRect = rect;
    const bool hot = st.mouseInside && rect.contains(st.mouse);
    // Only set here; PaintTape clears it before the rows, so one hot icon among the rows is
    // enough.
    if (hot) out.iconHot = true;
    // The first image of a size is the hot one, the second the normal one.
    const QImage& image = CopyIconImage(base + (hot ? 0 : 1));
    if (image.isNull()) return;
    // While the button is held the icon moves by a pixel to look pressed; the recorded rectangle
    // stays in place.
    const QRect target = hot && st.leftButtonDown ? rect.translated(1, 1) : rect;
    p.drawImage(target, image);
}

// Operands counted from line j upwards: a result line is skipped with the
// separator above it, a result variable line with the line above it.
int WalkCount(const sv::Tape& tape, int j) {
    int count = 0;
    while (j >= 0) {
        const sv::TapeLine* l = tape.Line(j);
        const bool afterSeparator = IsSeparator(tape, j - 1);
        if (l->kind == LineKind::Calculation && !afterSeparator) {
            ++count;
            --j;
        } else if ((l->kind == LineKind::Calculation && afterSeparator) ||
                   (l->kind == LineKind::VariableDefinition && sv::IsResultVariableLine(*l))) {
            j -= 2;
        } else {
            break;
        }
    }
    return count;
}

}  // namespace

// True for a minus followed by one number as the last meaningful token, as in "- 5". "- 5 + 3"
// fails since more follows the number, and a name, function, bracket or equals sign before the
// number fails as well. TokenColor uses this to show the number as negative, although its own
// value carries no sign.
bool IsPlainSubtraction(const sv::TapeLine& line) {
    const sv::TokenList& t = line.tokens;
    int i = sv::FirstMeaningful(t);
    if (i < 0 || t[static_cast<size_t>(i)].Type() != TokenType::Operator || !line.TextOf(i).starts_with(u'-'))
        return false;
    for (i = sv::NextMeaningful(t, i); i >= 0; i = sv::NextMeaningful(t, i)) {
        switch (t[static_cast<size_t>(i)].Type()) {
        case TokenType::Number: return sv::NextMeaningful(t, i) < 0;
        case TokenType::VariableReference:
        case TokenType::FunctionName:
        case TokenType::OpenBracket:
        case TokenType::CloseBracket:
        case TokenType::Equals: return false;
        default: break;
        }
    }
    return false;
}

bool TokenIsBold(const sv::Tape& tape, const sv::TapeLine& line, int lineIndex, int tokenIndex) {
    switch (line.tokens[static_cast<size_t>(tokenIndex)].Type()) {
    case TokenType::VariableReference:
    case TokenType::VariableName:
    case TokenType::Operator:
    case TokenType::FunctionName: return true;
    // A number directly below a separator is a result and is drawn bold.
    case TokenType::Number: return IsSeparator(tape, lineIndex - 1);
    default: return false;
    }
}

QColor TokenColor(const sv::Tape& tape, const sv::TapeLine& line, int lineIndex, int tokenIndex,
                  const TapeColors& c, bool plainSubtraction) {
    (void)lineIndex;
    const sv::Token& tok = line.tokens[static_cast<size_t>(tokenIndex)];
    switch (tok.Type()) {
    case TokenType::VariableReference: {
        // The token's text can begin with a minus or blanks that are not part of the name; they
        // are dropped before the variable is looked up.
        std::u16string_view name = line.TextOf(tok);
        while (!name.empty() && (name.front() == u'-' || name.front() == u' ')) name.remove_prefix(1);
        return tape.FindVariable(name) ? c.variable : kUndefinedVariable;
    }
    case TokenType::VariableName: return c.variable;
    case TokenType::Number: {
        const sv::DecimalValue v = tok.value;
        // A NaN with its sign set does not count as negative.
        return (v.IsNegative() && !v.IsNaN()) || plainSubtraction ? c.negativeNumber : c.positiveNumber;
    }
    case TokenType::Operator:
        return line.TextOf(tok).starts_with(u'-') ? c.negativeNumber : c.symbols;
    case TokenType::PercentAmount: return c.comment;
    case TokenType::FunctionName: return c.function;
    case TokenType::OpenBracket:
    case TokenType::CloseBracket:
    case TokenType::ArgumentSeparator:
    case TokenType::Equals: return c.symbols;
    case TokenType::Comment: {
        if (line.kind == LineKind::Calculation || line.kind == LineKind::VariableDefinition)
            return c.comment;
        // On a separator line the first comment token takes the text colour and later ones the
        // comment colour.
        if (line.kind == LineKind::Separator)
            for (int k = 0; k < tokenIndex; ++k)
                if (line.tokens[static_cast<size_t>(k)].Type() == TokenType::Comment) return c.comment;
        return c.text;
    }
    default: return c.text;
    }
}

void DrawLineTokens(QPainter& p, const sv::Tape& tape, int index, int x, int y,
                    const CSumvelleFonts& f, const TapeColors& colors, int firstColumn,
                    int columnCount, bool nameHighlight) {
    const sv::TapeLine* line = tape.Line(index);
    if (!line) return;
    const int cw = f.charWidth;
    const int normalAscent = f.ascent;
    const int boldAscent = f.boldAscent;
    const bool plainSub = IsPlainSubtraction(*line);
    const bool separatorLine = line->kind == LineKind::Separator;
    const bool useCache = UsesSharedShapes(p);
    int c = 0;
    int fontInUse = -1;  // 0 normal, 1 bold
    QColor colorInUse;
    const int count = static_cast<int>(line->tokens.size());
    // c counts columns from the line's start, so the loop can stop at the first token beyond the
    // visible range instead of walking a very long line.
    const int lastColumn = firstColumn + columnCount;  // tokens beyond it are not visible
    for (int ti = 0; ti < count && c <= lastColumn; ++ti) {
        const sv::Token& tok = line->tokens[static_cast<size_t>(ti)];
        const std::u16string_view tokText = line->TextOf(tok);
        const int n = static_cast<int>(tokText.size());
        // Drawn before the token's text, which would otherwise be covered by the box.
        if (nameHighlight && tok.Type() == TokenType::VariableName)
            RoundBox(p, x - 2, y, x + n * cw + cw / 2 + 1, y + f.lineHeight + 1, kNameFill,
                     kNameLine);
        if (tok.Type() != TokenType::Space && n > 0) {
            const bool bold = TokenIsBold(tape, *line, index, ti);
            const QColor color = TokenColor(tape, *line, index, ti, colors, plainSub);
            // A token whose characters 1 to 5 are dashes is drawn as a three-pixel rule instead of
            // text. With 12 characters and cw 8 it begins one cell in and is 80 pixels wide.
            if (separatorLine && n >= 6 &&
                std::all_of(tokText.begin() + 1, tokText.begin() + 6, [](char16_t ch) { return ch == u'-'; })) {
                const int yr = y + f.lineHeight / 2 - f.descent;
                const int w = (n - 2) * cw;
                p.fillRect(x + cw, yr, w, 1, kSepDark);
                p.fillRect(x + cw, yr + 1, w, 1, kSepLight);
                p.fillRect(x + cw, yr + 2, w, 1, kSepDark);
            } else {
                // Characters hidden at the left are cut off: a token at column 10 with first
                // visible column 14 loses 4, and its text starts 4 cells further right.
                const int skip = std::max(0, firstColumn - c);
                if (skip < n) {
                    // Font and pen are set when they differ from the last token's, since
                    // neighbouring tokens often share them. The start values match no token, so
                    // the first one sets both.
                    if (fontInUse != (bold ? 1 : 0)) {
                        p.setFont(bold ? f.boldFont : f.normalFont);
                        fontInUse = bold ? 1 : 0;
                    }
                    if (color != colorInUse) {
                        p.setPen(color);
                        colorInUse = color;
                    }
                    const int len = std::min(n - skip, columnCount);
                    const QString text = QString::fromUtf16(tokText.data() + skip, len);
                    const int baseline = y + (bold ? boldAscent : normalAscent);
                    const bool onGrid = bold ? f.boldOnGrid : f.normalOnGrid;
                    // A static text is placed by its top-left corner, so it gets y, while
                    // DrawOnGrid gets the baseline. Both ways the baseline ends up at y plus the
                    // font's own ascent.
                    if (useCache && DrawsWhole(text, onGrid)) {
                        const QStaticText& st = bold ? BoldTextCache().Get(text, f.boldFont)
                                                     : NormalTextCache().Get(text, f.normalFont);
                        p.drawStaticText(x + skip * cw, y, st);
                    } else {
                        DrawOnGrid(p, x + skip * cw, baseline, cw, text, onGrid);
                    }
                }
            }
        }
        // Past the visible columns the loop ends; saturate so that one huge
        // token cannot overflow the position.
        x = static_cast<int>(std::min<long long>(x + static_cast<long long>(n) * cw, INT_MAX / 2));
        c += n;
    }
}

void DrawErrorUnderline(QPainter& p, int x0, int rowTop, int cells, const CSumvelleFonts& f,
                        int visibleLeft, int visibleRight) {
    // The zigzag takes two pixels down from here and so stays inside the row.
    const int yz = rowTop + f.lineHeight - 3;
    const long long wz = static_cast<long long>(cells) * f.charWidth;
    p.setPen(QPen(QColor(255, 0, 0), 0));
    // Too narrow for a tooth, so a straight line of that width is drawn.
    if (wz < 5) {
        if (wz > 0) p.drawLine(x0, yz, x0 + static_cast<int>(wz) - 1, yz);
        return;
    }
    // Only the teeth that meet the visible range, so a huge line costs no more.
    const long long end = std::min<long long>(x0 + wz - 2, visibleRight + 4);
    long long px = x0;
    // Skips whole teeth of 4 pixels, so the pattern keeps its phase when the row is scrolled or
    // partly repainted. With x0 -100 and a visible left of 0 it skips 96 and starts at -4.
    if (visibleLeft - 4 > px) px += (visibleLeft - 4 - px) / 4 * 4;
    QPolygon zig;
    for (; px <= end; px += 4) {
        zig << QPoint(static_cast<int>(px), yz) << QPoint(static_cast<int>(px) + 2, yz + 2);
    }
    if (zig.size() > 1) p.drawPolyline(zig);
}

// Gives 0 for a line that carries no number: a missing line, one that is no calculation, or a
// result below a separator.
int OperandNumber(const sv::Tape& tape, int index) {
    const sv::TapeLine* line = tape.Line(index);
    if (!line || line->kind != LineKind::Calculation || IsSeparator(tape, index - 1)) return 0;
    return WalkCount(tape, index);
}

void PaintTape(QPainter& p, const sv::Tape& tape, const CSumvelleFonts& f, const ViewMargins& m,
               const TapeColors& colors, const TapePaintState& st, const TapeViewport& vp,
               TapePaintResult* result) {
    TapePaintResult local;
    TapePaintResult& out = result ? *result : local;
    // Cleared before the early return, so a paint that draws nothing leaves no icon hot from the
    // last one.
    out.iconHot = false;
    if (vp.clip.height() <= 0 || !f.IsMeasured()) return;
    const int lh = f.lineHeight, cw = f.charWidth;

    // Rows meeting the clip box, one of slack above and two below.
    int top = vp.clip.top() + vp.sy - m.top;
    int height = vp.clip.height();
    // The clip begins in the top margin: that part holds no rows, so it is taken off the height.
    if (top < 0) {
        height += top;
        top = 0;
    }
    // With a top margin of 16, line height 20, no scrolling and a clip of 200, top becomes 0 and
    // height 184, so rows 0 to 11 are drawn if the tape has them. On an empty tape last is -1 and
    // the loop does not run.
    const int first = std::max(0, top / lh - 1);
    const int last = std::min(tape.LineCount() - 1, first + std::max(0, height) / lh + 2);
    out.firstRow = first;
    out.lastRow = last;

    p.save();
    p.setClipRect(vp.clip);
    p.setRenderHint(QPainter::Antialiasing, false);
    DrawBackground(p, f, m, st, vp);
    if (st.scratchpad && HasTexture(st.paper)) DrawLabels(p, st, vp);

    const int x0 = m.left - vp.sx;
    const bool useCache = UsesSharedShapes(p);
    const sv::Selection sel = tape.HasSelection() ? tape.GetSelection() : sv::Selection{};
    const bool hasSel = !sel.IsEmpty();
    const QColor selFill = st.focused ? kSelFillFocus : kSelFill;
    const QColor selLine = st.focused ? kSelLineFocus : kSelLine;
    const int visibleColumns = vp.clientWidth / cw + 1;
    // Whole columns scrolled out at the left: with sx 100, margin 40 and cw 8 these are 7.
    const int firstColumn = std::max(0, (vp.sx - m.left) / cw);

    // Operand numbers: walk[k] counts upwards from line first - 2 + k, so a row's
    // number never depends on where the paint begins.
    std::vector<int> walk(static_cast<size_t>(std::max(0, last - first + 1) + 2), 0);
    auto walkAt = [&](int j) -> int& { return walk[static_cast<size_t>(j - first + 2)]; };
    if (first >= 2) walkAt(first - 2) = WalkCount(tape, first - 2);
    if (first >= 1) walkAt(first - 1) = WalkCount(tape, first - 1);

    // The row above the first painted one is asked for its band too; otherwise a partial paint
    // would draw a top edge in the middle of the selection.
    Band prev = hasSel ? SelectionBand(tape, sel, first - 1, x0, cw) : Band{};
    int y = first * lh + m.top - vp.sy;
    for (int i = first; i <= last; ++i, y += lh) {
        const sv::TapeLine* line = tape.Line(i);
        const bool prevIsSeparator = IsSeparator(tape, i - 1);
        {
            const bool afterSep = prevIsSeparator;
            int w = 0;
            // The steps of WalkCount, read from the stored counts: an operand adds 1 to the row
            // above, a result takes over the count two rows up, and another kind of line starts
            // again at 0.
            if (line->kind == LineKind::Calculation && !afterSep)
                w = 1 + (i >= 1 ? walkAt(i - 1) : 0);
            else if ((line->kind == LineKind::Calculation && afterSep) ||
                     (line->kind == LineKind::VariableDefinition && sv::IsResultVariableLine(*line)))
                w = i >= 2 ? walkAt(i - 2) : 0;
            walkAt(i) = w;
        }

        if (hasSel) {
            const Band b = SelectionBand(tape, sel, i, x0, cw);
            if (b.valid) {
                const int x = b.left, R = b.right, w = R - x;
                if (w > 0) p.fillRect(x, y, w, lh, selFill);
                p.setPen(selLine);
                // Each row draws the border between itself and the row above, along the pixels
                // that just one of the two bands covers. With the band above at [100, 200) and
                // this one at [40, 120), lines go from 39 to 99 and from 120 to 200, and the
                // shared part stays open.
                if (!prev.valid) {
                    HLine(p, x - 1, R, y);
                } else {
                    if (x <= prev.left && prev.left <= R) HLine(p, x - 1, prev.left - 1, y);
                    if (R > prev.right) HLine(p, prev.right, R, y);
                    // The bands do not touch: this row gets its full top edge and the row above
                    // its full bottom edge.
                    if (prev.left > R) {
                        HLine(p, x - 1, R, y);
                        HLine(p, prev.left - 1, prev.right, y);
                    } else if (w == 0) {
                        // The selection ends at column 0 here, so this row just closes the band
                        // above.
                        HLine(p, prev.left - 1, prev.right, y);
                    } else {
                        if (prev.left <= x && x <= prev.right) HLine(p, prev.left - 1, x - 1, y);
                        if (prev.right > R) HLine(p, R, prev.right, y);
                    }
                }
                // An empty band has no sides and no bottom edge.
                if (w > 0) {
                    p.drawLine(x - 1, y, x - 1, y + lh - 1);
                    p.drawLine(R, y, R, y + lh - 1);
                    if (i == sel.endLine) HLine(p, x - 1, R, y + lh);
                }
                prev = Band{true, x, R};
            } else {
                prev = Band{};
            }
        }

        // The box covers the separator and the row below it. It is drawn on reaching the
        // separator, before the text of either row, so both are written over it. The caret may be
        // on the separator or one line to either side.
        if (!hasSel && st.caretOnResult && line->kind == LineKind::Separator &&
            i >= tape.caretLine - 1 && i <= tape.caretLine + 1) {
            const int k = sv::SeparatorWidth(tape) + 1;  // the blank and the dashes
            RoundBox(p, x0 - 2, y, x0 + k * cw + cw / 2 + 4, y + 2 * lh + 2, kResultFill, kResultLine);
        }

        // The icon and the operand number share the space left of the text, so a row shows one of
        // them at most. Variable definitions and rows below a separator get the icon.
        if (line->kind == LineKind::VariableDefinition || prevIsSeparator) {
            DrawCopyIcon(p, f, st, x0, y, out);
        } else if (line->kind == LineKind::Calculation) {
            p.setFont(f.smallFont);
            p.setPen(kOperand);
            const QString text = QString::number(walkAt(i));
            if (useCache) {
                const QStaticText& st = SmallTextCache().Get(text, f.smallFont);
                // Right-aligned to end 13 pixels left of the text; rounding the width up keeps a
                // fraction from reaching into that gap.
                p.drawStaticText(x0 - 13 - qCeil(st.size().width()), y + f.smallFontOffset, st);
            } else {
                const int width = QFontMetrics(f.smallFont, p.device()).horizontalAdvance(text);
                p.drawText(x0 - 13 - width, y + f.smallFontOffset + f.smallAscent, text);
            }
        }

        DrawLineTokens(p, tape, i, x0, y, f, colors, firstColumn, visibleColumns,
                       !hasSel && st.caretOnName && i == tape.caretLine);

        // Drawn after the tokens so that it lies over them; the clip's edges limit the teeth that
        // are built.
        if (line->error != sv::ErrNone)
            DrawErrorUnderline(p, x0, y, static_cast<int>(line->text.size()), f, vp.clip.left(),
                               vp.clip.right());
    }
    p.restore();
}

// Reads the configuration at each call and keeps nothing, so a caller that holds on to the result
// must ask again after a settings change.
TapeColors SettingsColors() {
    const sv::CConfig& c = sv::Config();
    TapeColors t;
    t.text = ColorFromSetting(c.TextColorText);
    t.positiveNumber = ColorFromSetting(c.TextColorPositiveNumber);
    t.negativeNumber = ColorFromSetting(c.TextColorNegativeNumber);
    t.comment = ColorFromSetting(c.TextColorComment);
    t.variable = ColorFromSetting(c.TextColorVariable);
    t.function = ColorFromSetting(c.TextColorFunction);
    t.symbols = ColorFromSetting(c.TextColorSymbols);
    return t;
}
