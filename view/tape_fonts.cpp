/*
 * Chooses a fixed-pitch face, builds the tape's fonts, and draws text so that each UTF-16 unit
 * keeps its cell. Create resolves the face, turns sizes into pixels and, given a device, measures
 * line height, character width and ascents; it also records whether each text font keeps to the
 * grid by itself. DrawOnGrid uses that record to choose between one call for the whole run and one
 * call per cell.
 */
#include "view/tape_fonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPaintDevice>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <cmath>

ViewMargins& NormalMargins() {
    static ViewMargins m;
    return m;
}

ViewMargins& ScratchpadMargins() {
    static ViewMargins m;
    return m;
}

namespace {

// Falls back to 96 when there is no screen or it reports no usable resolution, so sizes never
// become zero through it.
double ScreenDpiY() {
    if (auto* screen = QGuiApplication::primaryScreen()) {
        double dpi = screen->logicalDotsPerInchY();
        if (dpi > 0) return dpi;
    }
    return 96.0;
}

bool IsInstalledFixed(const QString& family) {
    if (family.isEmpty() || !QFontDatabase::hasFamily(family)) return false;
    return QFontDatabase::isFixedPitch(family);
}

// Character advance in the font, checked over a run so that rounding shows.
bool KeepsGrid(const QFont& font, int charWidth) {
    QFontMetrics fm(font);
    const QString probe = QStringLiteral("0123456789+-*/=()%abcdefghijKLMNOPQRS .,_-");
    return fm.horizontalAdvance(probe) == probe.size() * charWidth &&
           fm.horizontalAdvance(QStringLiteral("MMMMMMMMMM")) == 10 * charWidth &&
           fm.horizontalAdvance(QStringLiteral("iiiiiiiiii")) == 10 * charWidth;
}

}  // namespace

QString CSumvelleFonts::ResolveFace(const QString& requested) {
    if (IsInstalledFixed(requested)) return requested;
    const QString courier = QStringLiteral("Courier New");
    if (IsInstalledFixed(courier)) return courier;
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // QFontInfo gives the family really matched, which can differ from the name asked for.
    const QString family = QFontInfo(fixed).family();
    if (IsInstalledFixed(family)) return family;
    for (const QString& f : QFontDatabase::families())
        if (QFontDatabase::isFixedPitch(f)) return f;
    return family;  // no fixed-pitch family at all; cells still keep the grid
}

void CSumvelleFonts::Create(const QString& face, const QPaintDevice* device, int size,
                            double scale, bool printer) {
    faceName = ResolveFace(face);
    pointSize = size;
    // Sizes are tenths of a point, 720 to the inch: 100 at 96 dpi is 13.33, so 13 pixels.
    const double dpi = ScreenDpiY();
    // The caller scales the tape size for a printer; the small font is scaled here.
    auto pixels = [&](double tenths) {
        // A stored size far out of range must not produce a font that cannot be drawn.
        return static_cast<int>(std::clamp(std::lround(tenths * dpi / 720.0), 1L, 2000L));
    };
    auto make = [&](const QString& family, int px, int weight) {
        QFont f(family);
        f.setPixelSize(px);
        f.setWeight(static_cast<QFont::Weight>(weight));
        f.setStyleHint(QFont::TypeWriter, QFont::PreferAntialias);
        f.setHintingPreference(QFont::PreferFullHinting);
        // Kerning would move letter pairs off the grid.
        f.setKerning(false);
        f.setFixedPitch(true);
        return f;
    };
    // On screen, Courier New is drawn at weight 700 even as the normal font; a printer gets 400.
    const bool courier = faceName == QStringLiteral("Courier New") && !printer;
    normalFont = make(faceName, pixels(size), courier ? 700 : 400);
    boldFont = make(faceName, pixels(size), 700);
    smallFont = QFont(QStringLiteral("Arial"));
    smallFont.setPixelSize(pixels(static_cast<int>(scale * 70)));
    smallFont.setWeight(QFont::Bold);
    // Without a device the measurements stay as they were; on a new object IsMeasured() is then
    // false.
    if (!device) return;

    QFontMetrics fm(normalFont, const_cast<QPaintDevice*>(device));
    lineHeight = fm.height() + std::max(0, fm.leading());
    // Kept at 1 or more, since painting divides by it.
    charWidth = std::max(1, fm.horizontalAdvance(QLatin1Char('0')));
    ascent = fm.ascent();
    descent = fm.descent();
    QFontMetrics sm(smallFont, const_cast<QPaintDevice*>(device));
    // Added to a row's top, this puts the small text on the normal font's baseline.
    smallFontOffset = ascent - sm.ascent();
    smallAscent = sm.ascent();
    boldAscent = QFontMetrics(boldFont, const_cast<QPaintDevice*>(device)).ascent();
    normalOnGrid = KeepsGrid(normalFont, charWidth);
    boldOnGrid = KeepsGrid(boldFont, charWidth);
}

bool DrawsWhole(const QString& text, bool fontOnGrid) {
    if (!fontOnGrid) return false;
    for (const QChar c : text)
        if (c.unicode() >= 0x0300) return false;
    return true;
}

void DrawOnGrid(QPainter& p, int x, int baseline, int charWidth, const QString& text, bool fontOnGrid) {
    if (DrawsWhole(text, fontOnGrid)) {
        p.drawText(x, baseline, text);
        return;
    }
    const QFontMetrics metrics = p.fontMetrics();
    for (qsizetype k = 0; k < text.size(); ++k) {
        const bool pair = text[k].isHighSurrogate() && k + 1 < text.size() && text[k + 1].isLowSurrogate();
        const QString glyph = text.mid(k, pair ? 2 : 1);
        // Cells are counted in UTF-16 units, so a pair at index 1 fills cells 1 and 2 and the next
        // character starts at cell 3.
        const int cx = x + static_cast<int>(k) * charWidth;
        // A glyph wider than its cell (a CJK character) is narrowed into it
        // rather than drawn over its neighbours.
        const int advance = metrics.horizontalAdvance(glyph);
        const int cell = charWidth * (pair ? 2 : 1);
        if (advance > cell) {
            p.save();
            // The origin moves to the glyph's left end on the baseline first, so the scaling
            // leaves that point in place. An advance of 14 in a cell of 8 is scaled by 0.57.
            p.translate(cx, baseline);
            p.scale(static_cast<double>(cell) / advance, 1.0);
            p.drawText(0, 0, glyph);
            p.restore();
        } else {
            p.drawText(cx, baseline, glyph);
        }
        if (pair) ++k;
    }
}
