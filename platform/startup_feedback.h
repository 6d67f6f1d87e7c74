#pragma once
// The desktop's start-up feedback (the busy pointer or "starting" entry a launcher
// shows) for a start that hands its file to the running instance and exits
// without a window of its own, which would otherwise leave the feedback running
// until the desktop gives up on it.

#include <QByteArray>

namespace sv {

// The X11 start-up notification message that ends the sequence id: "remove:
// ID=..." with the value quoted where it needs to be, ending in its NUL.
QByteArray StartupRemoveMessage(const QByteArray& id);

// Ends the sequence id (the launcher's DESKTOP_STARTUP_ID) when the program runs
// on X11; does nothing elsewhere or without an id.
void EndStartupFeedback(const QByteArray& id);

}  // namespace sv
