#pragma once

#include <QString>

class Clock;

// The headless receiver's account of what happens: one line per event on standard output,
// "<local time> <kind>: <text>". Never given a password or a token, except the browser
// control page's link at start, which its operator opens.
class HeadlessLog
{
public:
    explicit HeadlessLog(const Clock& clock) : _clock(clock) {}

    void write(const QString& kind, const QString& text) const;

private:
    const Clock& _clock;
};
