/*
 * Sorts the command line into the public fields of CSumvelleArgs. Decode turns the raw argv into
 * strings; Parse walks them once from left to right, handles export and help itself and passes the
 * rest to ParseParam, which sets a flag or keeps the document path. Nothing stops the parse:
 * arguments without a place are collected in ignoredArguments.
 */
#include "app/sumvelle_args.h"

#include "platform/file_name.h"

namespace {

// Returns the address of the flag inside a, or null for an unknown name, so Parse can also use it
// as a plain test.
bool* FlagOf(CSumvelleArgs& a, const QString& name) {
    struct Switch {
        const char* name;
        bool CSumvelleArgs::*flag;
    };
    static const Switch kSwitches[] = {
        {"tray", &CSumvelleArgs::tray},           {"terminate", &CSumvelleArgs::terminate},
        {"installadmin", &CSumvelleArgs::installAdmin}, {"installuser", &CSumvelleArgs::installUser},
        {"uninstall", &CSumvelleArgs::uninstall}, {"minidump", &CSumvelleArgs::minidump},
    };
    for (const Switch& s : kSwitches)
        if (name == QLatin1String(s.name)) return &(a.*(s.flag));
    return nullptr;
}

}  // namespace

void CSumvelleArgs::ParseParam(const QString& param, bool isSwitch) {
    if (isSwitch) {
        if (bool* flag = FlagOf(*this, param))
            *flag = true;
        else
            ignoredArguments.append(param);
        return;
    }
    // An empty argument never becomes the path; it is recorded as ignored and leaves the place
    // free for a later one.
    if (fileName.isEmpty() && !param.isEmpty())
        fileName = param;
    else
        ignoredArguments.append(param);
}

void CSumvelleArgs::Parse(const QStringList& arguments) {
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        if (arg == QLatin1String("--export-pdf") || arg == QLatin1String("-export-pdf")) {
            // Its two paths follow it; a missing one leaves the path empty, which is reported.
            exportPdf = true;
            // The next two arguments are taken whatever they look like: in "--export-pdf --tray
            // a.pdf" the tape is "--tray".
            exportTape = i + 1 < arguments.size() ? arguments[++i] : QString();
            exportPdfPath = i + 1 < arguments.size() ? arguments[++i] : QString();
        } else if (arg == QLatin1String("--help") || arg == QLatin1String("-help") || arg == QLatin1String("-h")) {
            help = true;
        } else if (arg.startsWith(QLatin1String("--")) && arg.size() > 2) {
            // A bare "--" or "-" fails the size tests and is treated as a plain argument.
            ParseParam(arg.mid(2), true);
        } else if (arg.startsWith(QLatin1Char('-')) && arg.size() > 1) {
            ParseParam(arg.mid(1), true);
        } else if (arg.startsWith(QLatin1Char('/')) && FlagOf(*this, arg.mid(1))) {
            // An absolute path also begins with "/": only the six names are switches.
            ParseParam(arg.mid(1), true);
        } else {
            ParseParam(arg, false);
        }
    }
}

QStringList CSumvelleArgs::Decode(int argc, const char* const* argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments.append(sv::DecodeFileName(QByteArray(argv[i])));
    return arguments;
}
