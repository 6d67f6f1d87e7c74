#pragma once
// The "minidump" switch: a fatal signal writes a dump file (signal, version and
// backtrace) named "SumvelleMiniDump-<version>-<ms>.dmp" into the user's private
// dump folder (mode 700). A crashing process cannot safely show a window, so the next
// start tells the user.

#include <QString>
#include <cstddef>

namespace crash {

// "<data folder>/CrashDumps", created with mode 700 when asked; empty when it is not
// there or is not the user's own alone.
QString DumpFolder(bool create);
// Installs the handlers for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT; without a
// private dump folder none are installed.
void Install(const QString& versionText);
// The newest dump of this program in the dump folder that was not yet reported: only
// regular files owned by the user count. It is remembered as reported. Empty when
// there is none.
QString TakeUnreportedDump();

// Creates stem + ".dmp", or stem + "-<n>.dmp" when that name is taken, never opening
// an existing file or following a symlink; writes the name into path. Returns the
// open descriptor, -1 on failure. Async-signal-safe.
int CreateDumpFile(const char* stem, char* path, std::size_t size);

}  // namespace crash
