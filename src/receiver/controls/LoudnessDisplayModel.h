#pragma once

#include "platform/audio/LoudnessReadings.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

class LoudnessAnalyser;

// The loudness beside a level meter: the short-term loudness as a number and as a bar against
// the target, and the true-peak hold, red above the limit. Reads the on-air or the cue figures
// of the program's loudness measurement each time it finishes a block (a few times a second),
// while shown; the target and the limit come from the settings. It tells a change only when
// what it shows changes: a number at its one decimal, the bar at a tenth of an LU.
class LoudnessDisplayModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool cue READ cue WRITE setCue NOTIFY cueChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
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
    // The bar moves in steps of this many LU, the number's resolution.
    static constexpr double BAR_STEP = 0.1;

    using Source = std::function<LoudnessReadings(bool cue)>;

    explicit LoudnessDisplayModel(QObject* parent = nullptr);

    // Where the figures come from; by default the program's measurement, none without one.
    void setSource(Source source) { _source = std::move(source); }
    // Reads the figures of these at each block they finish.
    void follow(LoudnessAnalyser& onAir, LoudnessAnalyser& cue);

    bool cue() const { return _cue; }
    void setCue(bool cue);
    // Whether it is shown: hidden it reads nothing.
    bool active() const { return _active; }
    void setActive(bool active);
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
    void activeChanged();
    void changed();

private:
    struct Shown
    {
        QString shortTerm;
        QString truePeak;
        QString target;
        double bar = 0;
        double targetAt = 0;
        bool above = false;
        bool over = false;
        bool operator==(const Shown&) const = default;
    };

    double fractionOf(double lufs) const;
    Shown shown() const;

    Source _source;
    bool _cue = false;
    bool _active = true;
    LoudnessReadings _readings;
    double _target = 0;
    double _limit = 0;
};
