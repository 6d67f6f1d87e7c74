#pragma once
// Our own small pictures for the panes and the rename box, drawn as strokes in
// one style (round caps, one ink colour) at any size, so they stay sharp on
// every screen without image files.

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace glyphs {

enum class Glyph {
    Backspace,  // a key cap pointing left with a cross
    GoTo,       // an arrow into a line
    Ok,         // a check mark
    Cancel,     // a cross
    Variables,  // "x=" for the Variables pane
};

// The glyph in a square of size × size device-independent pixels.
QPixmap Pixmap(Glyph glyph, int size, const QColor& ink = QColor(0x33, 0x44, 0x55),
               qreal dpr = 1.0);
// The same as an icon with the common sizes and a greyed disabled state.
QIcon Icon(Glyph glyph);

}  // namespace glyphs
