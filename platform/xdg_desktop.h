#pragma once
// What ties the program to a freedesktop.org desktop: the autostart entry that
// starts it at logon, and the registration of its document type (application
// entry, shared-mime-info type, default handler, icons in the hicolor theme).
// Every function reports whether it did what it says; none shows a message.

#include <QIcon>
#include <QString>
#include <QStringList>

namespace sv::xdg {

// The MIME type of our documents and the names the desktop knows us by.
inline constexpr const char* kMimeType = "application/x-sumvelle";
inline constexpr const char* kDesktopFile = "sumvelle.desktop";
inline constexpr const char* kIconName = "sumvelle";
inline constexpr const char* kDocumentIconName = "application-x-sumvelle";
// Sizes of the PNG icons; each also comes as one scalable SVG.
inline constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// $XDG_CONFIG_HOME or ~/.config; $XDG_DATA_HOME or ~/.local/share (relative
// values are ignored, as the base directory rules ask).
QString ConfigHome();
QString DataHome();

// An Exec argument quoted for a desktop entry: in double quotes with the quote,
// backquote, dollar and backslash escaped, then the entry's own escaping of
// backslash and percent, so the launcher sees the path as it is.
QString QuoteExecArgument(const QString& argument);

// --- start at logon ---
// The entry's name: the executable's file name without its extension.
QString AutostartName(const QString& executablePath);
QString AutostartPath(const QString& executablePath);
// Writes the autostart entry: Exec is the quoted path, then " " + arguments when
// arguments is not empty. False when the folder or the file cannot be written (an
// entry already there stays as it was).
bool WriteAutostart(const QString& executablePath, const QString& arguments);
// True when no entry is left (also when there was none).
bool RemoveAutostart(const QString& executablePath);
// The Exec line of the current entry; empty when there is none.
QString AutostartExec(const QString& executablePath);

// --- document type registration ---
struct Registration {
    QString dataDir;       // share folder: applications/, mime/, icons/ below it
    QString mimeAppsList;  // mimeapps.list that names the default handler; empty: none
    QString executablePath;
};
// Per user: $XDG_DATA_HOME and $XDG_CONFIG_HOME/mimeapps.list. System-wide (root):
// the share folder beside the program's bin folder, else /usr/local/share (also
// for a program in /usr/bin, whose share folder is the package manager's).
Registration UserRegistration(const QString& executablePath);
Registration SystemRegistration(const QString& executablePath);

// Writes the application entry, the MIME type, the default handler and the icons,
// each only when the one before succeeded, then refreshes the desktop's caches.
// On failure *error names what failed.
bool Register(const Registration& r, QString* error);
// Removes what Register wrote; files already gone count as removed.
bool Unregister(const Registration& r, QString* error);

// The texts of the files Register writes (the package installs the same texts).
QString ApplicationEntry(const QString& exec);
QString MimeTypeXml();
// Our own application icon in every size (window, notification area).
QIcon ApplicationIcon();

}  // namespace sv::xdg
