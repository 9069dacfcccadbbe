#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

// Turns SIGINT and SIGTERM into calls on the event loop. The first signal calls the handler
// with the signal's number; any later one ends the process at once with 128 + its number,
// for a shutdown that hangs.
class TerminationSignals
{
public:
    explicit TerminationSignals(std::function<void(int signal)> handler);
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    std::function<void(int)> _handler;
    std::unique_ptr<QSocketNotifier> _notifier;
};
