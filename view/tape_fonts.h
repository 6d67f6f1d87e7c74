#pragma once
// The tape font set and text margins, shared by the screen and print. All
// geometry of a tape derives from lineHeight and charWidth: every character
// advances by exactly charWidth, whatever the font would do.

#include <QFont>
#include <QString>

class QPainter;
class QPaintDevice;

struct ViewMargins {
    int left = 40;
    int top = 16;
    int right = 8;
    int bottom = 8;
};

// The two margin sets of the process; the Scratchpad set grows once by the
// label's cell height when the first Scratchpad view starts.
ViewMargins& NormalMargins();
ViewMargins& ScratchpadMargins();

class CSumvelleFonts {
public:
    QFont normalFont;
    QFont boldFont;
    QFont smallFont;
    int pointSize = 0;  // tenths of a point
    int lineHeight = 0;
    int charWidth = 0;
    int ascent = 0;
    int descent = 0;
    int smallFontOffset = 0;
    int boldAscent = 0;   // ascent of boldFont (text rows place each font by its own)
    int smallAscent = 0;
    QString faceName;
    // Whether drawing a string in the font keeps to the charWidth grid; when not,
    // text is drawn cell by cell.
    bool normalOnGrid = true;
    bool boldOnGrid = true;

    // Builds the three fonts; with a device, measures them. The size is turned into
    // pixels at the screen's vertical resolution, whatever the device; a printer
    // passes a size already multiplied by scale, which sizes the small font.
    void Create(const QString& face, const QPaintDevice* device, int pointSize,
                double scale = 1.0, bool printer = false);
    bool IsMeasured() const { return lineHeight > 0 && charWidth > 0; }

    // The installed face to use for a requested one: the face itself when it is an
    // installed fixed-pitch family, else "Courier New" when installed, else the
    // system's fixed-pitch family.
    static QString ResolveFace(const QString& requested);
};

// Draws a run of a token's text from x with every UTF-16 unit in its own cell:
// in one call when the font keeps the grid for it, else cell by cell (a
// surrogate pair drawn as one character over its two cells). The font's check
// covers the scripts of its probe only; another script may be drawn by a
// fallback font of another width, so such runs always go cell by cell.
bool DrawsWhole(const QString& text, bool fontOnGrid);
void DrawOnGrid(QPainter& p, int x, int baseline, int charWidth, const QString& text, bool fontOnGrid);
