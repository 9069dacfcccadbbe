#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

// A private PulseAudio server for the tests, as on a machine without sound hardware: a null
// sink as the output and a sine source as a microphone that hears a tone, in a temporary
// runtime folder. start() points this process at it, so it must run before Qt Multimedia first
// talks to a sound server (in initTestCase, before any device is listed).
class PulseAudioFixture
{
public:
    static inline const QString SINK = QStringLiteral("tessavo_null");
    static inline const QString TONE_SOURCE = QStringLiteral("tessavo_tone");

    PulseAudioFixture() = default;
    ~PulseAudioFixture();
    PulseAudioFixture(const PulseAudioFixture&) = delete;
    PulseAudioFixture& operator=(const PulseAudioFixture&) = delete;

    // False, with error() saying why, when the server does not come up.
    bool start(int toneHz = 440, int rate = 44100);
    void stop();
    // Ends the server at once, as a crash would; restart() brings it back at the same address
    // with the same devices, as the system restarts it.
    void kill();
    bool restart();
    QString error() const { return _error; }
    QString serverAddress() const;

    // Module index, or -1 with error() set.
    int loadModule(const QString& module, const QStringList& arguments = {});
    bool unloadModule(int index);
    // A sine source with its own name and pitch, another microphone; its module index or -1.
    int addToneSource(const QString& name, int toneHz);
    // A source that hears nothing.
    int addSilentSource(const QString& name);
    // A source that hears a tone handed over in 20 ms blocks, as a capture device delivers it
    // (a sine source hands its tone over in 2 s blocks): a null sink fed by ffmpeg and pacat,
    // its monitor remapped as the source. Its module index or -1.
    int addSteadyToneSource(const QString& name, int toneHz);
    // pactl against this server; its output, or a null string with error() set.
    QString pactl(const QStringList& arguments);
    // parec on the monitor of a sink of this server: what the sink plays from now on, as mono
    // 16-bit samples at 44.1 kHz on the recorder's output; false when parec does not start.
    bool record(QProcess& recorder, const QString& sink = SINK) const;
    // What the sink plays once it has played that long; empty when it does not within a minute.
    std::vector<qint16> listen(qint64 ms, const QString& sink = SINK) const;

private:
    QProcessEnvironment clientEnvironment() const;
    bool launch();

    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<QProcess> _server;
    std::vector<std::unique_ptr<QProcess>> _feeders; // tone makers and their players
    int _rate = 44100;
    QString _error;
};
