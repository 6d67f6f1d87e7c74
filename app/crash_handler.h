#pragma once
// The "minidump" switch: a fatal signal writes a dump file (signal, version and
// backtrace) named "SumvelleMiniDump-<version>-<ms>.dmp" into the temporary folder.
// A crashing process cannot safely show a window, so the next start tells the user.

#include <QString>

namespace crash {

// Installs the handlers for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT.
void Install(const QString& versionText);
// The newest dump file of this program in the temporary folder that was not yet
// reported; it is remembered as reported. Empty when there is none.
QString TakeUnreportedDump();

}  // namespace crash
