/*
 * Sits in front of Qt's message handler, notes the sound server's connection failure and passes
 * other messages on to the handler that was there before.
 */
#include "SoundServerNoise.h"

#include <QLoggingCategory>

#include <atomic>

namespace {

Q_LOGGING_CATEGORY(lcSoundServer, "tessavo.soundserver")

QtMessageHandler previousHandler = nullptr;
// Atomic, since Qt may call a message handler from any thread.
std::atomic_bool noServerSeen = false;

void filter(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QLatin1String("PulseAudioService:"))) {
        // Noted before the logging check, so the failure is remembered even when its message is
        // held back.
        if (message.contains(QLatin1String("pa_context_connect")))
            noServerSeen = true;
        if (!lcSoundServer().isDebugEnabled())
            return;
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

void SoundServerNoise::installFilter()
{
    // A second installation would get filter() back as the previous handler, and it would then
    // call itself without end.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    previousHandler = qInstallMessageHandler(filter);
}

bool SoundServerNoise::noSoundServer()
{
    return noServerSeen;
}
