#pragma once

#include "receiver/models/AsRunEntry.h"

#include <QObject>

#include <memory>
#include <vector>

class AsRunLogStore;
class Clock;
class IReceiverConnection;
class OnAirLoudness;
class OnAirRecorder;
class Timer;

// Writes the as-run log of a connection: an entry for every period a reporter is on air, and
// one for every admission and every removal. It looks at who is on air at the connection's
// events and every POLL_MS; a period on air gathers the live delay, lost-audio warnings (the
// home screen's rule: five seconds without level or delay on the unmuted slot), the loudness
// of the user on air and the recording's file, and ends when another user goes on air or
// nobody is (taken off), when its user is removed (left, lost, removed) or with the session
// (logout, reset, exit). The open period is kept in the store's side file every KEEP_MS.
class AsRunRecorder final : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 POLL_MS = 200;
    static constexpr qint64 KEEP_MS = 10000;
    static constexpr double LOST_AUDIO_AFTER_SECONDS = 5.0;

    // loudness and recorder may be null; all given must outlive this.
    AsRunRecorder(Clock& clock, AsRunLogStore& store, OnAirLoudness* loudness,
                  OnAirRecorder* recorder, QObject* parent = nullptr);
    ~AsRunRecorder() override;

    // Follows the connection until it ends its session or is detached.
    void attach(IReceiverConnection& connection);
    // Ends the open period (as a logout) when the connection is the one followed.
    void detach(const IReceiverConnection& connection);

    // The period on air being gathered, or null.
    const AsRunEntry* openEntry() const { return _open ? &*_open : nullptr; }

private:
    void look();
    void sample();
    void openFor(const QString& userId);
    void closeOpen(const QString& ended);
    void keepOpen();
    void endSession(const QString& ended);
    QString causeOfRemoval(const QString& userId) const;
    QString mapped(const QString& cause) const;
    int slotOf(const QString& userId) const;
    QString nameOf(const QString& userId) const;
    void write(const AsRunEntry& entry);
    QDateTime now() const;

    Clock& _clock;
    AsRunLogStore& _store;
    OnAirLoudness* _loudness;
    OnAirRecorder* _recorder;
    IReceiverConnection* _connection = nullptr;
    std::unique_ptr<QObject> _following;
    std::unique_ptr<Timer> _poll;
    std::optional<AsRunEntry> _open;
    std::vector<double> _delaysMs;
    double _silentSeconds = 0;
    bool _warningUp = false;
    qint64 _lastSampleMs = 0;
    qint64 _lastKeptMs = 0;
    bool _resetting = false;
    bool _ending = false;
};
