/*
 * Carries three termination signals from an async handler to the event loop through a process-wide
 * non-blocking socket pair, owned by the first instance.
 */
#include "app/termination_signals.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>

namespace {

int g_fds[2] = {-1, -1};  // [0] written by the handler, [1] read by the event loop
constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

void OnSignal(int number) {
    // write() may change errno, and the interrupted code may be about to read its own value.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    if (g_fds[0] >= 0) (void)!::write(g_fds[0], &byte, 1);
    errno = saved;
}

void SetHandlers(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : kSignals) ::sigaction(s, &action, nullptr);
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    // A further instance keeps a null notifier_, so its destructor leaves the owner's sockets and
    // handlers alone.
    if (g_fds[0] >= 0) return;  // one owner per process
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_fds) != 0) {
        g_fds[0] = g_fds[1] = -1;
        return;
    }
    notifier_ = new QSocketNotifier(g_fds[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::OnReadable);
    SetHandlers(OnSignal);
}

TerminationSignals::~TerminationSignals() {
    if (!notifier_) return;
    // Handlers go before the descriptors close, so none can write to a closed one.
    SetHandlers(SIG_DFL);
    delete notifier_;
    ::close(g_fds[0]);
    ::close(g_fds[1]);
    g_fds[0] = g_fds[1] = -1;
}

void TerminationSignals::OnReadable() {
    unsigned char byte = 0;
    // Several queued signals are drained together and reported once, with the last number; 0 means
    // nothing was read.
    int last = 0;
    while (::read(g_fds[1], &byte, 1) == 1) last = byte;
    if (last == 0) return;
    SetHandlers(SIG_DFL);
    emit received(last);
}
