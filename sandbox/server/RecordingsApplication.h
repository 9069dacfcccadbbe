/*
 * Declares the application that serves recordings: it keeps the folder, the clock for playback and
 * the idle timeout. Playback state lives on the streams, so one object can serve many sessions.
 */
#pragma once

#include "RtmpApplication.h"

#include <functional>

class Clock;

// The recordings endpoint: plays "<ext>:<clientId>/<name>" from a folder in real time and
// drops connections that stay idle longer than a setting.
class RecordingsApplication final : public RtmpApplication
{
public:
    using Log = std::function<void(const QString& line)>;

    // 10 * 60 * 1000 gives 600000 ms, ten minutes.
    static constexpr qint64 DEFAULT_IDLE_TIMEOUT_MS = 10 * 60 * 1000;

    RecordingsApplication(QString folder, Clock& clock, qint64 idleTimeoutMs, Log log = {});

    QString folder() const { return _folder; }

    QString name() const override;
    bool accept(ServerSession& session) override;
    void sessionEnded(ServerSession& session) override;
    void play(ServerStream& stream, const QString& name) override;
    void publish(ServerStream& stream, const QString& name, const QString& type) override;
    void stop(ServerStream& stream) override;
    // Publishing is refused, so no stream here enters the mode in which a session passes on audio
    // or metadata.
    void audio(ServerStream&, quint32, const QByteArray&) override {}
    void metaData(ServerStream&, const QByteArray&) override {}
    void sharedObject(ServerSession& session, const SharedObjectMessage& message) override;
    // The session reads this once, on connect; zero or less leaves its idle timer off.
    qint64 idleTimeoutMs() const override { return _idleTimeoutMs; }
    bool isBusy(const ServerSession& session) const override;
    double streamLength(const QString& name) const override;

private:
    QString _folder;
    // Held by reference, so the clock must outlive this object.
    Clock& _clock;
    qint64 _idleTimeoutMs;
    Log _log;
};
