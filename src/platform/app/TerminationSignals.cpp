/*
 * Carries a signal into ordinary code: the signal handler writes its number as one byte to a
 * socket pair, and a notifier on the other end reads it in the event loop and calls the given
 * function. The pair and the received mark belong to the process, not to an object.
 */
#include "TerminationSignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int g_pipe[2] = {-1, -1};
volatile std::sig_atomic_t g_received = 0;

extern "C" void onSignal(int signal)
{
    // A second SIGTERM, number 15, ends the process with status 143.
    if (g_received) {
        // Only async-signal-safe calls here.
        ::_exit(128 + signal);
    }
    g_received = signal;
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
}
} // namespace

TerminationSignals::TerminationSignals(std::function<void(int)> handler)
    : _handler(std::move(handler))
{
    // Made once and kept for later objects. The writing end does not block, so a full buffer
    // cannot hang the signal handler.
    if (g_pipe[0] < 0) {
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe);
        ::fcntl(g_pipe[1], F_SETFL, O_NONBLOCK);
    }
    _notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
    QObject::connect(_notifier.get(), &QSocketNotifier::activated, _notifier.get(), [this] {
        unsigned char byte = 0;
        if (::read(g_pipe[0], &byte, 1) == 1 && _handler)
            _handler(byte);
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

TerminationSignals::~TerminationSignals()
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}
