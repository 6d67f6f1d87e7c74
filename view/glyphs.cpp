/*
 * Draws the small pictures as vector strokes at whatever size is asked for. Icon calls Pixmap once
 * per size and state, and Pixmap sets up a scaled painter and pen for Draw, which knows only the
 * 16-unit grid.
 */
#include "view/glyphs.h"

#include <QPainter>
#include <QPainterPath>

namespace glyphs {

namespace {

// Strokes on a 16 × 16 grid; the painter is scaled to the requested size.
void Draw(QPainter& p, Glyph glyph) {
    // Each moveTo starts a separate stroke within one path, so a glyph is painted in a single call
    // with the same pen.
    QPainterPath path;
    switch (glyph) {
        case Glyph::Backspace:
            path.moveTo(5.5, 3.5);
            path.lineTo(14, 3.5);
            path.lineTo(14, 12.5);
            path.lineTo(5.5, 12.5);
            path.lineTo(1.5, 8);
            path.closeSubpath();
            path.moveTo(7.5, 6);
            path.lineTo(11.5, 10);
            path.moveTo(11.5, 6);
            path.lineTo(7.5, 10);
            break;
        case Glyph::GoTo:
            path.moveTo(2, 8);
            path.lineTo(11, 8);
            path.moveTo(7.5, 4.5);
            path.lineTo(11, 8);
            path.lineTo(7.5, 11.5);
            path.moveTo(14, 3);
            path.lineTo(14, 13);
            break;
        case Glyph::Ok:
            path.moveTo(3, 8.5);
            path.lineTo(6.5, 12);
            path.lineTo(13, 4);
            break;
        case Glyph::Cancel:
            path.moveTo(4, 4);
            path.lineTo(12, 12);
            path.moveTo(12, 4);
            path.lineTo(4, 12);
            break;
        case Glyph::Variables:
            path.moveTo(2, 5);
            path.lineTo(8, 12);
            path.moveTo(8, 5);
            path.lineTo(2, 12);
            path.moveTo(10, 7);
            path.lineTo(14.5, 7);
            path.moveTo(10, 10.5);
            path.lineTo(14.5, 10.5);
            break;
    }
    p.drawPath(path);
}

}  // namespace

QPixmap Pixmap(Glyph glyph, int size, const QColor& ink, qreal dpr) {
    size = std::max(size, 4);
    // The pixmap is allocated in device pixels but painted in logical ones: size 24 at a ratio of
    // 1.5 gives 36 pixels, while the painter still sees 24.
    QPixmap pm(static_cast<int>(size * dpr), static_cast<int>(size * dpr));
    pm.setDevicePixelRatio(dpr);
    // A new pixmap has undefined content, so it is cleared before painting.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The pen width grows with the grid: at size 32 the factor is 2 and the 1.6 stroke is 3.2
    // wide.
    p.scale(size / 16.0, size / 16.0);
    QPen pen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    Draw(p, glyph);
    return pm;
}

QIcon Icon(Glyph glyph) {
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48}) {
        icon.addPixmap(Pixmap(glyph, size), QIcon::Normal);
        icon.addPixmap(Pixmap(glyph, size, QColor(0xA0, 0xA8, 0xB0)), QIcon::Disabled);
    }
    return icon;
}

}  // namespace glyphs
