#pragma once

#include "platform/audio/LoudnessAnalyser.h"
#include "platform/audio/MediaRtmpFactory.h"
#include "platform/audio/Microphone.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <optional>

// Loudness of the audio on air as the programme output plays it, and of the cue as the
// microphone sends it. Both start afresh when another user's live stream goes on air, so the
// figures (true-peak hold included) are those of the user on air.
class OnAirLoudness final : public QObject
{
    Q_OBJECT
public:
    static inline const QString GET_LOUDNESS = QStringLiteral("get-loudness");

    explicit OnAirLoudness(QObject* parent = nullptr);
    ~OnAirLoudness() override;

    // For the programme output's RTMP factory: users' live streams are measured, recorded files
    // and anything else play unmeasured. Off, nothing is measured.
    MediaRtmpFactory::OutputWrapper outputWrapper();
    // For every microphone: what the cue sends.
    Microphone::SampleTap cueTap();
    void setEnabled(bool on) { _enabled = on; }
    // The true-peak limit the figures are shown against: the true peak is worked out in full
    // only where it could come near it.
    void setTruePeakLimit(double dbtp)
    {
        _onAir.setTruePeakLimit(dbtp);
        _cue.setTruePeakLimit(dbtp);
    }
    bool isEnabled() const { return _enabled; }

    LoudnessReadings onAir() const { return _onAir.readings(); }
    LoudnessReadings cue() const { return _cue.readings(); }
    // The live stream being measured; empty before the first.
    QString onAirStreamName() const { return _streamName; }
    // The figures of a user's live stream: the one measured now, or the one before it as it
    // stood when the next went on air; none for any other.
    LoudnessReadings readingsOfUser(const QString& userId) const;
    // Hands what is still gathered to be measured, so readings soon include it.
    void flush();

    // The reply to "get-loudness": both readings, the target and the true-peak limit.
    QJsonObject toJson() const { return reply(onAir(), cue()); }
    static QJsonObject reply(const LoudnessReadings& onAir, const LoudnessReadings& cue);
    // The socket's own request "get-loudness", answered with the figures of the one in the
    // registry, every figure null without one; none for any other action.
    static std::optional<QJsonObject> answer(const QString& action, const QJsonObject& request);

    LoudnessAnalyser& onAirAnalyser() { return _onAir; }
    LoudnessAnalyser& cueAnalyser() { return _cue; }

signals:
    // Another user's live stream went on air: the readings started afresh.
    void onAirStreamChanged(const QString& streamName);

private:
    LoudnessAnalyser _onAir;
    LoudnessAnalyser _cue;
    QString _streamName;
    QString _previousStreamName;
    LoudnessReadings _previous;
    bool _enabled = true;
};
