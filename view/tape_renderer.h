#pragma once
// Paints a tape as a paper strip: background, labels, selection, highlight boxes,
// the margin column, coloured tokens and error underlines. It takes a painter
// and a geometry, never a widget, so printing can reuse the token rules.

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QString>
#include <climits>
#include <cstdint>

#include "view/paper_cache.h"
#include "view/tape_fonts.h"

class QPainter;

namespace sv {
class Tape;
class TapeLine;
class Token;
}  // namespace sv

struct TapeColors {
    QColor text{0, 0, 0};
    QColor positiveNumber{0, 0, 0};
    QColor negativeNumber{255, 0, 0};
    QColor comment{0, 112, 0};
    QColor variable{0, 0, 128};
    QColor function{0, 0, 0};
    QColor symbols{0, 0, 0};
};

// A colour as the settings store it: red in the low byte.
inline QColor ColorFromSetting(uint32_t bgr) {
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                  static_cast<int>((bgr >> 16) & 0xFF));
}

// The seven text colours from the settings store; screen and paper share them.
TapeColors SettingsColors();

// Everything of a view that a paint depends on besides the tape.
struct TapePaintState {
    int paper = PaperYellow;
    bool scratchpad = false;
    bool focused = false;
    bool caretOnResult = false;  // UpdateCaret's test, for the result box
    bool caretOnName = false;    // caret on a variable's name in its definition
    bool mouseInside = false;
    bool leftButtonDown = false;
    QPoint mouse;  // client coordinates
    QFont labelFont;
    QString labelText;
    int labelStep = 0;  // vertical distance between two Scratchpad labels
};

// Client area, scroll position and the part to repaint (client coordinates).
struct TapeViewport {
    int sx = 0;
    int sy = 0;
    int clientWidth = 0;
    int clientHeight = 0;
    QRect clip;
};

struct TapePaintResult {
    QRect copyIconRect;  // client rectangle of the last copy icon drawn
    bool iconHot = false;
    int firstRow = -1;  // rows actually drawn
    int lastRow = -1;
};

void PaintTape(QPainter& painter, const sv::Tape& tape, const CSumvelleFonts& fonts,
               const ViewMargins& margins, const TapeColors& colors, const TapePaintState& state,
               const TapeViewport& viewport, TapePaintResult* result = nullptr);

// The running number of a calculation operand shown in the margin (0 for a line
// that shows none). Counting walks up through chained blocks.
int OperandNumber(const sv::Tape& tape, int index);

// Draws one line's tokens from (x, y) (top-left of its row); columns before
// firstColumn are skipped and at most columnCount cells are drawn. nameHighlight
// draws the box behind the line's variable name.
void DrawLineTokens(QPainter& painter, const sv::Tape& tape, int index, int x, int y,
                    const CSumvelleFonts& fonts, const TapeColors& colors, int firstColumn,
                    int columnCount, bool nameHighlight);

// The zigzag under a faulty line of `cells` characters starting at (x, rowTop);
// only the part between visibleLeft and visibleRight is drawn.
void DrawErrorUnderline(QPainter& painter, int x, int rowTop, int cells, const CSumvelleFonts& fonts,
                        int visibleLeft = INT_MIN / 2, int visibleRight = INT_MAX / 2);

// The text colour rules of a token (also used by printing).
QColor TokenColor(const sv::Tape& tape, const sv::TapeLine& line, int lineIndex, int tokenIndex,
                  const TapeColors& colors, bool plainSubtraction);
bool TokenIsBold(const sv::Tape& tape, const sv::TapeLine& line, int lineIndex,
                 int tokenIndex);
bool IsPlainSubtraction(const sv::TapeLine& line);
