#pragma once

#include "platform/audio/LoudnessReadings.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

// The loudness beside a level meter: the short-term loudness as a number and as a bar against
// the target, and the true-peak hold, red above the limit. Reads the on-air or the cue figures
// of the program's loudness measurement at each refresh (a few times a second); the target and
// the limit come from the settings.
class LoudnessDisplayModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool cue READ cue WRITE setCue NOTIFY cueChanged)
    Q_PROPERTY(bool measured READ measured NOTIFY changed)
    Q_PROPERTY(QString shortTermText READ shortTermText NOTIFY changed)
    Q_PROPERTY(QString truePeakText READ truePeakText NOTIFY changed)
    Q_PROPERTY(QString targetText READ targetText NOTIFY changed)
    Q_PROPERTY(double barFraction READ barFraction NOTIFY changed)
    Q_PROPERTY(double targetFraction READ targetFraction NOTIFY changed)
    Q_PROPERTY(bool aboveTarget READ aboveTarget NOTIFY changed)
    Q_PROPERTY(bool truePeakOver READ truePeakOver NOTIFY changed)

public:
    // The bar spans this many LU below the target and above it.
    static constexpr double BAR_BELOW_TARGET = 18;
    static constexpr double BAR_ABOVE_TARGET = 9;
    // Above the target by more than this, the bar shows so.
    static constexpr double TARGET_TOLERANCE = 1;

    using Source = std::function<LoudnessReadings(bool cue)>;

    explicit LoudnessDisplayModel(QObject* parent = nullptr);

    // Where the figures come from; by default the program's measurement, none without one.
    void setSource(Source source) { _source = std::move(source); }

    bool cue() const { return _cue; }
    void setCue(bool cue);
    bool measured() const { return LoudnessReadings::has(_readings.shortTerm); }
    QString shortTermText() const;
    QString truePeakText() const;
    QString targetText() const;
    double barFraction() const;
    double targetFraction() const;
    bool aboveTarget() const;
    bool truePeakOver() const;

    // Reads the figures and the settings anew.
    Q_INVOKABLE void refresh();

signals:
    void cueChanged();
    void changed();

private:
    double fractionOf(double lufs) const;

    Source _source;
    bool _cue = false;
    LoudnessReadings _readings;
    double _target = 0;
    double _limit = 0;
};
