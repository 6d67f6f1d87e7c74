#pragma once
// Command images: the desktop's icon theme by freedesktop.org names (breeze as the
// fallback theme), and our own line drawings for commands without a standard name.

#include <QIcon>

namespace icons {

// The icon themes for a style: the desktop's theme with breeze behind it; the dark
// style takes breeze-dark, as a light theme's icons vanish on its dark ribbon.
void UseThemeFor(int look);

// The image of a command in a style; `alternate` is the second state of the two
// toggles (ribbon minimised, always on top). A null icon for ids without one.
QIcon Command(int id, int look, bool alternate = false);

// The own drawing of a command as SVG text in the given colour; empty when the
// command takes a theme icon.
QByteArray OwnSvg(int id, bool alternate, const QColor& ink);

}  // namespace icons
