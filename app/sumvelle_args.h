#pragma once
// The command line: six case-sensitive switches and one document path.

#include <QString>
#include <QStringList>

class CSumvelleArgs {
public:
    bool tray = false;          // start hidden
    bool terminate = false;     // ask a running instance to close, then exit
    bool installAdmin = false;  // machine-wide registration, then exit
    bool installUser = false;   // one-time import of older settings, then exit
    bool uninstall = false;     // remove the registration, then exit
    bool minidump = false;      // write a crash dump on a fatal signal

    bool help = false;          // print the usage and exit
    bool exportPdf = false;     // "--export-pdf TAPE OUT.pdf": print TAPE to a PDF file and exit
    QString exportTape;
    QString exportPdfPath;

    QString fileName;              // the first plain argument
    QStringList ignoredArguments;  // unknown switches, further plain arguments

    // One argument, its leading "/" or "-" already removed when isSwitch.
    void ParseParam(const QString& param, bool isSwitch);
    // The arguments after the program name. "-x" and "--x" are switches; "/x" is
    // a switch only for the six names, else a path.
    void Parse(const QStringList& arguments);
    // argv after the program name, each decoded as a file name: a path in the
    // system's bytes opens even when it is not valid in the file-name encoding.
    static QStringList Decode(int argc, const char* const* argv);
    bool AnyAction() const { return installAdmin || installUser || uninstall || terminate; }
};
