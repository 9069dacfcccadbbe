/*
 * Turns each event into one UTF-8 line on standard output and flushes it at once, so a reader of a
 * pipe sees it without delay.
 */
#include "HeadlessLog.h"

#include "platform/time/Clock.h"

#include <cstdio>

void HeadlessLog::write(const QString& kind, const QString& text) const
{
    const QString line =
        _clock.currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) +
        QLatin1Char(' ') + kind + QStringLiteral(": ") + text + QLatin1Char('\n');
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}
