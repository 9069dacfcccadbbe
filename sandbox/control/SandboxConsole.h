#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class PlaybackController;
class SandboxWebApi;
class SimulatedReporter;

// The sandbox's command language, the same on standard input and on the control port:
//   reporter <n|all> join|leave|rejoin|silent|sound|nokeepalive|keepalive|garbage|status
//   reporter <n|all> tone <hz> <dbfs>|swell
//   play <name>.<ext>    stop <name>.<ext>
//   refuse <stream>      allow <stream>
//   noreceiver
//   update publish <version>|corrupt|badsig|unreachable|status
//   webapi <fault>       (see WebApiFaultCommand)
//   status    help    quit
// Every reply ends with a line "ok" or "error: <why>".
class SandboxConsole
{
public:
    struct Parts
    {
        QList<SimulatedReporter*> reporters;
        PlaybackController* playback = nullptr;
        SandboxWebApi* webApi = nullptr;
        // One line per shared property and per stream of the media server.
        std::function<QStringList()> serverStatus;
        // Makes the media server refuse (or allow again) publishing under a name.
        std::function<void(const QString& name, bool refuse)> refuseStream;
        // Writes the empty command, as when the organisation's last receiver left.
        std::function<bool()> announceNoReceiver;
        std::function<void()> quit;
        // The content host's "update ..." commands, given every word.
        std::function<QStringList(const QStringList& words)> update;
    };

    static constexpr qsizetype MAX_LINE = 4096;
    static constexpr double MIN_TONE_HZ = 20;
    static constexpr double MAX_TONE_HZ = 7000;
    static constexpr double MIN_TONE_DBFS = -90;

    explicit SandboxConsole(Parts parts) : _parts(std::move(parts)) {}

    QStringList execute(const QString& line);

    static QStringList helpText();

private:
    QStringList reporterCommand(const QStringList& words);
    QStringList toneCommand(const QList<SimulatedReporter*>& chosen, const QStringList& arguments);

    Parts _parts;
};
