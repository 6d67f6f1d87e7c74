/*
 * Turns a style id into the colours of a window: palette, style sheet, icon ink and application
 * icon. SchemeOf holds the table of colours that differ by style; the public functions look the
 * scheme up anew from the id, so nothing is remembered between calls. Apply puts sheet and palette
 * on a window, in that order. ColourPairs and ContrastRatio serve a readability check: one lists
 * colours with their backgrounds, the other scores two colours. ApplicationIcon draws with colours
 * of its own, outside the table.
 */
#include "app/styles.h"

#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace styles {
namespace {

// SchemeOf fills this by position, three colours to a row, so the order of the members is the
// order of the values there. As all are QColor, a member added or moved without the same change in
// each scheme shifts the colours with no compile error.
struct Scheme {
    QColor window, base, alternateBase, button, text, buttonText, highlight, highlightedText, mid;
    QColor ribbonTop, ribbonBottom, panelTitle, appButton, appButtonText, tabSelected;
    QColor buttonHover, buttonChecked, icon;
};

// Fixed colours shared by every style.
const QColor kKeyTipBack(0x20, 0x20, 0x20), kKeyTipText(0xFF, 0xFF, 0xFF);
const QColor kMessageBack(0xFF, 0xF4, 0xC4), kMessageText(0x20, 0x20, 0x20);
const QColor kToolTipBack(0xFF, 0xFF, 0xE1), kToolTipText(0x00, 0x00, 0x00);

// Blue has no case of its own: Normalize turns an unknown id such as 218 into Blue, and Blue lands
// in default.
Scheme SchemeOf(int look) {
    switch (Normalize(look)) {
        case Black:
            return {QColor(0x44, 0x44, 0x44), QColor(0x2E, 0x2E, 0x2E), QColor(0x38, 0x38, 0x38),
                    QColor(0x55, 0x55, 0x55), QColor(0xF0, 0xF0, 0xF0), QColor(0xF0, 0xF0, 0xF0),
                    QColor(0xE8, 0xA8, 0x3E), QColor(0x10, 0x10, 0x10), QColor(0x30, 0x30, 0x30),
                    QColor(0x5A, 0x5A, 0x5A), QColor(0x3A, 0x3A, 0x3A), QColor(0xE0, 0xE0, 0xE0),
                    QColor(0x29, 0x29, 0x29), QColor(0xFF, 0xFF, 0xFF), QColor(0x6A, 0x6A, 0x6A),
                    QColor(0x66, 0x66, 0x66), QColor(0x2A, 0x2A, 0x2A), QColor(0xEF, 0xF0, 0xF1)};
        case Silver:
            return {QColor(0xE6, 0xE9, 0xED), QColor(0xFF, 0xFF, 0xFF), QColor(0xF3, 0xF4, 0xF6),
                    QColor(0xF1, 0xF3, 0xF5), QColor(0x20, 0x20, 0x20), QColor(0x20, 0x20, 0x20),
                    QColor(0x4F, 0x66, 0x84), QColor(0xFF, 0xFF, 0xFF), QColor(0xB8, 0xBE, 0xC6),
                    QColor(0xFB, 0xFB, 0xFC), QColor(0xDC, 0xE0, 0xE6), QColor(0x55, 0x5B, 0x66),
                    QColor(0x5A, 0x6B, 0x84), QColor(0xFF, 0xFF, 0xFF), QColor(0xFF, 0xFF, 0xFF),
                    QColor(0xFF, 0xFF, 0xFF), QColor(0xD4, 0xDA, 0xE2), QColor(0x23, 0x26, 0x29)};
        case Windows7:
            return {QColor(0xF2, 0xF5, 0xFA), QColor(0xFF, 0xFF, 0xFF), QColor(0xF7, 0xF9, 0xFC),
                    QColor(0xFF, 0xFF, 0xFF), QColor(0x1E, 0x1E, 0x1E), QColor(0x1E, 0x1E, 0x1E),
                    QColor(0x00, 0x66, 0xCC), QColor(0xFF, 0xFF, 0xFF), QColor(0xA0, 0xB4, 0xCC),
                    QColor(0xFF, 0xFF, 0xFF), QColor(0xDF, 0xE9, 0xF5), QColor(0x4C, 0x60, 0x7A),
                    QColor(0x19, 0x5E, 0xB8), QColor(0xFF, 0xFF, 0xFF), QColor(0xFF, 0xFF, 0xFF),
                    QColor(0xE5, 0xF1, 0xFB), QColor(0xCC, 0xE4, 0xF7), QColor(0x23, 0x26, 0x29)};
        default:
            return {QColor(0xD6, 0xE4, 0xF3), QColor(0xFF, 0xFF, 0xFF), QColor(0xEE, 0xF4, 0xFB),
                    QColor(0xE6, 0xEF, 0xF9), QColor(0x15, 0x2E, 0x4D), QColor(0x15, 0x2E, 0x4D),
                    QColor(0x2E, 0x6A, 0xB8), QColor(0xFF, 0xFF, 0xFF), QColor(0x9C, 0xB6, 0xD6),
                    QColor(0xF4, 0xF8, 0xFD), QColor(0xD2, 0xE1, 0xF3), QColor(0x32, 0x5A, 0x8A),
                    QColor(0x2B, 0x5F, 0xB0), QColor(0xFF, 0xFF, 0xFF), QColor(0xFF, 0xFF, 0xFF),
                    QColor(0xFF, 0xF3, 0xC8), QColor(0xFF, 0xD9, 0x8A), QColor(0x23, 0x26, 0x29)};
    }
}

// HexRgb leaves out alpha and gives the form a style sheet reads: 0x9C, 0xB6, 0xD6 becomes
// #9cb6d6.
QString Hex(const QColor& c) {
    return c.name(QColor::HexRgb);
}

}  // namespace

int Normalize(int look) {
    return look == Black || look == Silver || look == Windows7 ? look : Blue;
}

QPalette Palette(int look) {
    const Scheme s = SchemeOf(look);
    QPalette p;
    p.setColor(QPalette::Window, s.window);
    p.setColor(QPalette::WindowText, s.text);
    p.setColor(QPalette::Base, s.base);
    p.setColor(QPalette::AlternateBase, s.alternateBase);
    p.setColor(QPalette::Button, s.button);
    p.setColor(QPalette::ButtonText, s.buttonText);
    p.setColor(QPalette::Text, s.text);
    p.setColor(QPalette::Highlight, s.highlight);
    p.setColor(QPalette::HighlightedText, s.highlightedText);
    p.setColor(QPalette::Mid, s.mid);
    p.setColor(QPalette::ToolTipBase, kToolTipBack);
    p.setColor(QPalette::ToolTipText, kToolTipText);
    // Grey, not a paler text colour: a pale blue reads as a link, not as disabled.
    const QColor dim =
        s.text.lightness() > 128 ? QColor(0x96, 0x96, 0x96) : QColor(0x8C, 0x8C, 0x8C);
    // setColor without a group writes every group, so the disabled colours must follow the lines
    // above or be overwritten. Black's text has lightness 240 and gets the 0x96 grey; Blue's has
    // (77 + 21) / 2 = 49 and gets 0x8C.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, dim);
    return p;
}

// The rules find their widgets by object name and by the autoRaise and menuButton properties, so
// renaming a widget loses its look without an error. The checked and pressed rule stands after the
// hover rule because, at equal weight, the later one wins: a checked button keeps its background
// under the pointer.
QString StyleSheet(int look) {
    const Scheme s = SchemeOf(look);
    // Each arg call gives its values to the lowest place numbers still in the text: the first
    // fills %1 to %9, the second %10 to %15. Every number must therefore stay in use; dropping the
    // only %7 would shift the values after it. The disabled text colour is taken from Palette, so
    // sheet and palette show the same grey.
    return QStringLiteral(
               "#ribbon { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 "
               "%2); border-bottom: 1px solid %3; }"
               "#ribbonPages { background: transparent; }"
               "#ribbonPanelTitle { color: %4; font-size: 8pt; }"
               "#ribbonApplicationButton { background: %5; color: %6; border-radius: 3px;"
               " padding: 2px 10px; font-weight: bold; }"
               "#ribbonApplicationButton::menu-indicator { image: none; }"
               "#ribbon QToolButton[autoRaise=\"true\"] { color: %8; border: 1px solid transparent;"
               " border-radius: 3px; padding: 1px 2px; background: transparent; }"
               "#ribbon QToolButton[autoRaise=\"true\"]:hover { background: %9; border-color: %3; }"
               "#ribbon QToolButton[autoRaise=\"true\"]:checked,"
               " #ribbon QToolButton[autoRaise=\"true\"]:pressed { background: %10; border-color: "
               "%3; }"
               "#ribbon QToolButton[autoRaise=\"true\"]:disabled { color: %11; }"
               "#ribbon QToolButton[menuButton=\"small\"] { padding-right: 12px; }"
               "#ribbon QToolButton[menuButton=\"small\"]::menu-indicator {"
               " subcontrol-origin: padding; subcontrol-position: right center; right: 2px; }"
               "#ribbon QToolButton[menuButton=\"large\"] { padding-bottom: 9px; }"
               "#ribbon QToolButton[menuButton=\"large\"]::menu-indicator {"
               " subcontrol-origin: padding; subcontrol-position: bottom center; bottom: 1px; }"
               "#ribbonCategories::tab { color: %8; background: transparent; border: none;"
               " padding: 3px 12px; }"
               "#ribbonCategories::tab:selected { background: %7; border: 1px solid %3;"
               " border-bottom: none; border-top-left-radius: 3px; border-top-right-radius: 3px; }"
               "#ribbonKeyTip { background: %12; color: %13; border-radius: 2px; padding: 0 3px;"
               " font-size: 8pt; }"
               "#messageBar { background: %14; border-bottom: 1px solid #E0C860; }"
               "#messageBar QLabel { color: %15; }")
        .arg(Hex(s.ribbonTop), Hex(s.ribbonBottom), Hex(s.mid), Hex(s.panelTitle), Hex(s.appButton),
             Hex(s.appButtonText), Hex(s.tabSelected), Hex(s.buttonText), Hex(s.buttonHover))
        .arg(Hex(s.buttonChecked),
             Hex(Palette(look).color(QPalette::Disabled, QPalette::ButtonText)), Hex(kKeyTipBack),
             Hex(kKeyTipText), Hex(kMessageBack), Hex(kMessageText));
}

QColor IconInk(int look) {
    return SchemeOf(look).icon;
}

// Nothing links this list to the sheet or the palette: a new combination of colours painted there
// is checked only once it is added here by hand.
std::vector<ColourPair> ColourPairs(int look) {
    const Scheme s = SchemeOf(look);
    std::vector<ColourPair> pairs = {
        {"text on window", s.text, s.window},
        {"text on base", s.text, s.base},
        {"text on alternate base", s.text, s.alternateBase},
        {"button text on button", s.buttonText, s.button},
        {"highlighted text", s.highlightedText, s.highlight},
        {"application button", s.appButtonText, s.appButton},
        {"selected category", s.buttonText, s.tabSelected},
        {"hovered ribbon button", s.buttonText, s.buttonHover},
        {"checked ribbon button", s.buttonText, s.buttonChecked},
        {"key tip", kKeyTipText, kKeyTipBack},
        {"message bar", kMessageText, kMessageBack},
        {"tool tip", kToolTipText, kToolTipBack},
    };
    // The ribbon is a gradient: its texts and icons must read at both ends.
    for (const QColor& back : {s.ribbonTop, s.ribbonBottom}) {
        // These three names occur twice, once for each end of the gradient, so a name alone does
        // not tell which pair failed.
        pairs.push_back({"ribbon button text", s.buttonText, back});
        pairs.push_back({"panel title", s.panelTitle, back});
        pairs.push_back({"icon", s.icon, back});
    }
    pairs.push_back({"icon on hovered button", s.icon, s.buttonHover});
    pairs.push_back({"icon on checked button", s.icon, s.buttonChecked});
    return pairs;
}

// The order of the colours does not matter, since the lighter one goes on top. Equal colours give
// 1, white and black 1.05 / 0.05 = 21. Black's text 0xF0F0F0 on its base 0x2E2E2E has luminances
// of about 0.871 and 0.027, hence about 11.9.
double ContrastRatio(const QColor& a, const QColor& b) {
    auto luminance = [](const QColor& c) {
        // Undoes the sRGB curve, as the weights below hold for linear light only; they add up to
        // 1, so a grey's luminance equals its channel value.
        auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

void Apply(QWidget* window, int look) {
    if (!window) return;
    // The style sheet first: setting one re-polishes and would drop a palette set before.
    window->setStyleSheet(StyleSheet(look));
    window->setPalette(Palette(look));
    window->update();
}

QIcon ApplicationIcon(int look) {
    const bool windows7 = Normalize(look) == Windows7;
    QPixmap pm(16, 16);
    // A new pixmap starts with undefined pixels, and the shapes below leave the corners uncovered.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The blue here and the one in the pen below repeat the appButton colours of Windows7 and Blue
    // in SchemeOf, so a change there must be made here too. Blue, Black and Silver share one
    // drawing, a white sheet with blue lines.
    p.setBrush(windows7 ? QColor(0x19, 0x5E, 0xB8) : QColor(0xFF, 0xFF, 0xFF));
    if (windows7)
        p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    else
        p.drawRoundedRect(QRectF(2, 1, 12, 14), 2, 2);
    p.setPen(QPen(windows7 ? QColor(Qt::white) : QColor(0x2B, 0x5F, 0xB0), 1.2));
    // The lines lie at y = 5, 8 and 11, from x = 5 to 11. Both shapes have their centre at (8, 8),
    // so the same lines sit in the middle of either.
    for (int row = 0; row < 3; ++row) p.drawLine(QPointF(5, 5 + 3 * row), QPointF(11, 5 + 3 * row));
    return QIcon(pm);
}

}  // namespace styles
