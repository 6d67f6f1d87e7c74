#pragma once
// The four visual styles of the frame: a palette and a style sheet each. Any id
// other than the four reads as Blue.

#include <QIcon>
#include <QPalette>
#include <QString>
#include <vector>

class QWidget;

namespace styles {

enum : int { Blue = 215, Black = 216, Silver = 217, Windows7 = 219 };

int Normalize(int look);
QPalette Palette(int look);
QString StyleSheet(int look);
// Palette and style sheet on the window and everything in it.
void Apply(QWidget* window, int look);

// A text or icon colour and the background it sits on, for the contrast check.
struct ColourPair {
    const char* what;
    QColor fore, back;
};
// Every foreground/background pair a style paints.
std::vector<ColourPair> ColourPairs(int look);
// The WCAG contrast ratio of two colours, 1 to 21.
double ContrastRatio(const QColor& a, const QColor& b);
// The ink of our own command drawings.
QColor IconInk(int look);

// The application button's image (330, or 335 for Windows 7).
QIcon ApplicationIcon(int look);

}  // namespace styles
