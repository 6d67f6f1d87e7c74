/*
 * Supplies the icons for commands, either by name from the icon theme or drawn from a small SVG
 * body kept here. UseThemeFor picks the theme for a look and should run before theme icons are
 * asked for. Command looks the id up in the table and returns a theme icon, or renders the text
 * from OwnSvg at several sizes and caches the result per id, look and state. The theme choice and
 * the cache are shared static state, and pixmaps belong to the GUI thread, so call from there.
 */
#include "app/icons.h"

#include <QBuffer>
#include <QColor>
#include <QHash>
#include <QImageReader>
#include <QPixmap>
#include <QStringList>

#include "app/commands.h"
#include "app/styles.h"

namespace icons {
namespace {

// Our drawings share one style: 16-unit grid, 1-unit strokes on half units (sharp
// at 16 and 32 pixels), ink in the style's text colour, one blue accent.
constexpr const char* kAccent = "#3DAEE9";

// Exactly one of theme and svg is set in each row; Command takes theme first, and OwnSvg gives
// nothing for a row without svg.
struct Entry {
    int id;
    const char* theme;  // freedesktop names, tried in order; null for our own drawing
    const char* svg;    // body of our drawing: %1 is the ink, %2 the accent
};

// Searched from the top, so the first row with an id wins. A drawing may use %1 and %2 only as
// colour marks, as OwnSvg replaces them all.
const Entry kTable[] = {
    {cmd::ID_FILE_NEW, "document-new", nullptr},
    {cmd::ID_FILE_OPEN, "document-open", nullptr},
    {cmd::ID_FILE_SAVE, "document-save", nullptr},
    {cmd::ID_FILE_SAVE_AS, "document-save-as", nullptr},
    {cmd::ID_FILE_CLOSE, "document-close window-close", nullptr},
    {cmd::ID_FILE_PRINT, "document-print", nullptr},
    {cmd::ID_FILE_PRINT_DIRECT, "document-print", nullptr},
    {cmd::ID_FILE_PRINT_PREVIEW, "document-print-preview", nullptr},
    {cmd::ID_APP_ABOUT, "help-about", nullptr},
    {cmd::ID_APP_EXIT, "application-exit", nullptr},
    {cmd::ID_RESET_WINDOW_LAYOUT, "view-restore", nullptr},
    {cmd::ID_EDIT_PASTE, "edit-paste", nullptr},
    {cmd::ID_EDIT_CUT, "edit-cut", nullptr},
    {cmd::ID_EDIT_COPY, "edit-copy", nullptr},
    {cmd::ID_EDIT_UNDO, "edit-undo", nullptr},
    {cmd::ID_EDIT_REDO, "edit-redo", nullptr},
    {cmd::ID_EDIT_SELECT_ALL, "edit-select-all", nullptr},
    {cmd::ID_EDIT_FIND, "edit-find", nullptr},
    {cmd::ID_FIND_NEXT, "go-down", nullptr},
    {cmd::ID_FIND_PREVIOUS, "go-up", nullptr},
    {cmd::ID_FIND_CLEAR, "edit-clear", nullptr},
    {cmd::ID_INDENTATION, "format-indent-more", nullptr},
    {cmd::ID_COLORS, "preferences-desktop-color", nullptr},
    {cmd::ID_LANGUAGE_SYSTEM, "preferences-desktop-locale", nullptr},
    {cmd::ID_OPTIONS, "configure preferences-system", nullptr},
    {cmd::ID_TAB_GROUPS_1, nullptr,
     R"(<rect x="1.5" y="2.5" width="13" height="11" fill="none" stroke="%1"/>)"
     R"(<rect x="2" y="3" width="12" height="2" fill="%2"/>)"},
    {cmd::ID_TAB_GROUPS_2, nullptr,
     R"(<rect x="1.5" y="2.5" width="13" height="11" fill="none" stroke="%1"/>)"
     R"(<rect x="2" y="3" width="12" height="2" fill="%2"/>)"
     R"(<path d="M8.5 5v8" stroke="%1"/>)"},
    {cmd::ID_TAB_GROUPS_3, nullptr,
     R"(<rect x="1.5" y="2.5" width="13" height="11" fill="none" stroke="%1"/>)"
     R"(<rect x="2" y="3" width="12" height="2" fill="%2"/>)"
     R"(<path d="M5.5 5v8M10.5 5v8" stroke="%1"/>)"},
    {cmd::ID_CALCULATOR_MODE, nullptr,
     R"(<rect x="3.5" y="1.5" width="9" height="13" rx="1" fill="none" stroke="%1"/>)"
     R"(<rect x="5" y="3" width="6" height="3" fill="%2"/>)"
     R"(<path d="M5 8h2v2h-2zM9 8h2v2h-2zM5 11h2v2h-2zM9 11h2v2h-2z" fill="%1"/>)"},
    {cmd::ID_TEXT_EDITOR_MODE, nullptr,
     R"(<path d="M2.5 1.5h8l3 3v10h-11z" fill="none" stroke="%1"/>)"
     R"(<path d="M4.5 6.5h7M4.5 8.5h7M4.5 10.5h7M4.5 12.5h4" stroke="%1"/>)"
     R"(<path d="M10 12h1v2h-1z" fill="%2"/>)"},
    {cmd::ID_DECIMALS, nullptr,
     R"(<ellipse cx="3.5" cy="8" rx="2" ry="4.5" fill="none" stroke="%1"/>)"
     R"(<rect x="6.5" y="11" width="2" height="2" fill="%2"/>)"
     R"(<ellipse cx="10.5" cy="8" rx="1.5" ry="4.5" fill="none" stroke="%1"/>)"
     R"(<ellipse cx="14" cy="8" rx="1.5" ry="4.5" fill="none" stroke="%1"/>)"},
    {cmd::ID_ROUNDING, nullptr,
     R"(<path d="M2 6.5c2-2 4-2 6 0s4 2 6 0M2 10.5c2-2 4-2 6 0s4 2 6 0" fill="none" stroke="%1" stroke-width="1.2"/>)"
     R"(<path d="M12 13h3v1.5h-3z" fill="%2"/>)"},
    {cmd::ID_STYLE, nullptr,
     R"(<rect x="1.5" y="1.5" width="5" height="5" fill="%1" stroke="%1"/>)"
     R"(<rect x="9.5" y="1.5" width="5" height="5" fill="%2" stroke="%2"/>)"
     R"(<rect x="1.5" y="9.5" width="5" height="5" fill="none" stroke="%1"/>)"
     R"(<rect x="9.5" y="9.5" width="5" height="5" fill="none" stroke="%2"/>)"},
    {cmd::ID_PAPER, nullptr,
     R"(<path d="M3.5 1.5h9v11.5l-1.5 1-1.5-1-1.5 1-1.5-1-1.5 1-1.5-1z" fill="none" stroke="%1"/>)"
     R"(<path d="M5.5 4.5h5M5.5 6.5h5M5.5 8.5h5" stroke="%1"/>)"
     R"(<path d="M5 10h6v1.5h-6z" fill="%2"/>)"},
    // The toggles: the second drawing is the alternate state.
    {cmd::ID_TOGGLE_RIBBON, nullptr,
     R"(<path d="M4 10l4-4 4 4" fill="none" stroke="%1" stroke-width="1.5"/>)"},
    {cmd::ID_ALWAYS_ON_TOP, nullptr,
     R"(<circle cx="10" cy="6" r="3.5" fill="none" stroke="%1"/>)"
     R"(<path d="M7.5 8.5l-6 6" stroke="%1" stroke-width="1.2"/>)"},
};

constexpr const char* kRibbonMinimized =
    R"(<path d="M4 6l4 4 4-4" fill="none" stroke="%1" stroke-width="1.5"/>)";
constexpr const char* kPinned = R"(<circle cx="8" cy="5.5" r="3.5" fill="%2" stroke="%1"/>)"
                                R"(<path d="M8 9v6" stroke="%1" stroke-width="1.2"/>)";

const Entry* Find(int id) {
    for (const Entry& e : kTable)
        if (e.id == id) return &e;
    return nullptr;
}

// The theme found at the first UseThemeFor call, before that function sets its own; a later change
// from the black look to another needs it.
QString desktopTheme;
// A separate flag, because an empty theme name is a valid finding.
bool desktopThemeKnown = false;

}  // namespace

void UseThemeFor(int look) {
    if (!desktopThemeKnown) {
        desktopTheme = QIcon::themeName();
        desktopThemeKnown = true;
        // Some platforms (offscreen, bare X) search no folder: the XDG ones then.
        QStringList paths = QIcon::themeSearchPaths();
        QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
        if (dataDirs.isEmpty()) dataDirs = QStringLiteral("/usr/local/share:/usr/share");
        // With the default value this adds /usr/local/share/icons and /usr/share/icons behind the
        // paths already there. Empty parts are skipped, since one would add /icons at the root.
        for (const QString& dir : dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
            if (!paths.contains(dir + QStringLiteral("/icons")))
                paths.append(dir + QStringLiteral("/icons"));
        QIcon::setThemeSearchPaths(paths);
    }
    const bool dark = styles::Normalize(look) == styles::Black;
    const QString breeze = dark ? QStringLiteral("breeze-dark") : QStringLiteral("breeze");
    QIcon::setFallbackThemeName(breeze);
    // Without a desktop theme (no desktop session, or only the base theme) breeze leads.
    const bool none = desktopTheme.isEmpty() || desktopTheme == QLatin1String("hicolor");
    // The black look takes breeze-dark even when the desktop has a theme; the other looks go back
    // to the desktop's theme if there is one.
    QIcon::setThemeName(dark || none ? breeze : desktopTheme);
}

// Returns the complete SVG text, or an empty array for an unknown id or one the theme supplies.
// The alternate flag matters only for the two toggles; other drawings ignore it.
QByteArray OwnSvg(int id, bool alternate, const QColor& ink) {
    const Entry* e = Find(id);
    if (!e || !e->svg) return {};
    const char* body = e->svg;
    if (alternate && id == cmd::ID_TOGGLE_RIBBON) body = kRibbonMinimized;
    if (alternate && id == cmd::ID_ALWAYS_ON_TOP) body = kPinned;
    QByteArray svg =
        QByteArrayLiteral(R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" )"
                          R"(viewBox="0 0 16 16">)") +
        body + "</svg>";
    // The ink goes in as #rrggbb, which holds no percent sign, so the second replacement touches
    // only the accent marks. A stroke of %1 in black becomes #000000.
    return svg.replace("%1", ink.name().toLatin1()).replace("%2", kAccent);
}

QIcon Command(int id, int look, bool alternate) {
    static QHash<qint64, QIcon> cache;
    const Entry* e = Find(id);
    if (!e) return {};
    if (e->theme) {
        // Theme icons follow a later theme change by themselves: not cached.
        const QStringList names = QString::fromLatin1(e->theme).split(QLatin1Char(' '));
        // For ID_OPTIONS this tries configure, then preferences-system; when neither is found the
        // first name is still asked for, so the result may be an empty icon.
        for (const QString& name : names)
            if (QIcon::hasThemeIcon(name)) return QIcon::fromTheme(name);
        return QIcon::fromTheme(names.first());
    }
    // Bit 0 is the state, the look starts at bit 1 and the id at bit 12, so a normalized look must
    // stay within 0 to 2047 or it would run into the id. Id 1 with look 2 and alternate gives 4096
    // + 4 + 1 = 4101.
    const qint64 key =
        (static_cast<qint64>(id) << 12) | (styles::Normalize(look) << 1) | (alternate ? 1 : 0);
    if (auto it = cache.find(key); it != cache.end()) return *it;
    const QByteArray svg = OwnSvg(id, alternate, styles::IconInk(look));
    QIcon icon;
    // Drawn per size so every size is sharp, not scaled from another.
    for (int size : {16, 22, 24, 32, 48, 64}) {
        QBuffer buffer;
        buffer.setData(svg);
        QImageReader reader(&buffer, "svg");
        // Must be set before the read, so the SVG is drawn at this size and not at its own 16 by
        // 16.
        reader.setScaledSize(QSize(size, size));
        const QImage image = reader.read();
        // A size that fails is left out; when Qt's SVG image plugin is not there, the icon stays
        // empty.
        if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
    }
    return *cache.insert(key, icon);
}

}  // namespace icons
