#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class ChannelSlot;
class Clock;
class CueConnections;
class IAlertPresenter;
class IMicrophone;
class INetConnection;
class IRtmpFactory;
class NamedStream;
class QObject;
class Timer;

// The cue streams a primary receiver publishes, and their reach: a stream the media server
// refuses goes on another connection, or waits and is published again every
// CUE_RETRY_INTERVAL_MS; the rows of the users it does not reach say so, and one alert tells
// each rise of their number.
class CueStreams
{
public:
    // A cue stream that no connection carries is published again this often.
    static constexpr qint64 CUE_RETRY_INTERVAL_MS = 10000;
    // Refusals that come together make one alert.
    static constexpr qint64 CUE_REPORT_DELAY_MS = 1000;
    static inline const QString CUE_NOT_HEARD_TITLE = QStringLiteral("Cue not heard");

    using Streams = std::vector<std::unique_ptr<NamedStream>>;

    struct Links
    {
        // The control connection; null before connect.
        std::function<INetConnection*()> control;
        std::function<QString()> controlUrl;
        std::function<QString()> clientId;
        std::function<IMicrophone*()> microphone;
        // The cue list as last read.
        std::function<QStringList()> listed;
        std::function<QList<std::shared_ptr<ChannelSlot>>()> channelSlots;
        // Takes a stream out of the published ones, no longer heard.
        std::function<std::unique_ptr<NamedStream>(NamedStream* stream)> take;
        // The server refused the name itself.
        std::function<void(const QString& name)> badName;
    };

    // streams: the published cue streams, kept by the connection. context: the connection,
    // whose end cancels the delayed calls and the streams' listeners.
    CueStreams(Clock& clock, IRtmpFactory& rtmp, IAlertPresenter& alerts, const QObject& context,
               Streams& streams, Links links);
    ~CueStreams();
    CueStreams(const CueStreams&) = delete;
    CueStreams& operator=(const CueStreams&) = delete;

    void publish(const QString& name);
    void close(NamedStream* stream);
    // Every stream and our own connections.
    void closeAll();
    // Names that left the list are no longer waited for, retried or reported.
    void forgetUnlisted(const QSet<QString>& listed);
    // Our own connections that carry nothing go, unless a stream waits for one.
    void closeIdleConnections();
    bool isNotHeard(const QString& name) const { return _cueNotHeard.contains(name); }
    int notHeardCount() const { return int(_cueNotHeard.size()); }
    // Disposal: the streams of our own connections and the connections go, the retries stop.
    void stop();

private:
    void onStatus(NamedStream* stream, const QString& code);
    void queue(const QString& name);
    void openConnectionIfNeeded();
    void publishWaiting();
    void onConnectionLost(INetConnection* connection);
    void onStarted(NamedStream* stream);
    void onRefused(NamedStream* stream);
    void giveUp(const QString& name);
    void onRetryTick();
    void report();
    void showReach();

    Clock& _clock;
    IRtmpFactory& _rtmp;
    IAlertPresenter& _alerts;
    const QObject& _context;
    Streams& _streams;
    Links _links;
    std::unique_ptr<CueConnections> _cueConnections;
    QStringList _cueWaiting;    // for a connection to carry them
    QSet<QString> _cueGivenUp;  // published again at the next retry
    QSet<QString> _cueNotHeard; // refused and not carried since: their rows say so
    std::unique_ptr<Timer> _tmrCueRetry;
    bool _blnReportDue = false;
    int _numNotHeardReported = 0;
};
