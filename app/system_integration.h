#pragma once
// "Run at Startup" and the switches that register and remove the program with the
// desktop. The settings follow only what actually succeeded.

namespace desktop {

inline constexpr int kTextRegisterFailed = 62701;    // "%s" what could not be written
inline constexpr int kTextUnregisterFailed = 62702;  // "%s" what could not be removed

// The arguments the autostart entry passes: "/tray" while the icon is on.
const char* AutostartArguments();
// Writes or removes the autostart entry of the running program; "RunAtStartup"
// changes only when that succeeded. Returns whether it did.
bool SetRunAtStartup(bool on);
// With "RunAtStartup" on, writes the entry again for the current arguments.
bool RewriteAutostart();

// Switch actions; each returns the process's exit code and prints one line to
// standard error when it fails. System-wide as root, else for this user.
int InstallAdmin();
int Uninstall();

}  // namespace desktop
