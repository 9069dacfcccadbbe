/*
 * Turns loudness readings into the texts, bar positions and warning flags of a display. A source
 * function hands out the readings of the on-air or the cue analyser; follow() installs it and ties
 * the analysers' finished blocks to refresh(). After construction only refresh() replaces the
 * stored readings, target and limit, and what is shown is computed from them on demand.
 */
#include "LoudnessDisplayModel.h"

#include "receiver/BroadcastPreferences.h"
#include "receiver/services/OnAirLoudness.h"
#include "shared/utils/ServiceLocator.h"

#include "platform/audio/LoudnessAnalyser.h"

#include <QPointer>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// A minus sign, not a hyphen, and one decimal.
QString number(double value)
{
    return QString::number(value, 'f', 1).replace(u'-', u'\u2212');
}

} // namespace

LoudnessDisplayModel::LoudnessDisplayModel(QObject* parent)
    : QObject(parent), _source([](bool) { return LoudnessReadings{}; }),
      _target(BroadcastPreferences::loudnessTarget()), _limit(BroadcastPreferences::truePeakLimit())
{
    if (auto* loudness = ServiceLocator::getService<OnAirLoudness>()) {
        follow(loudness->onAirAnalyser(), loudness->cueAnalyser());
        // Another user on air starts afresh before the next block is measured.
        connect(loudness, &OnAirLoudness::onAirStreamChanged, this, [this] {
            if (!_cue)
                refresh();
        });
    }
}

void LoudnessDisplayModel::follow(LoudnessAnalyser& onAir, LoudnessAnalyser& cue)
{
    // The source holds guarded pointers, so an analyser destroyed before this model yields empty
    // readings instead of a dangling access.
    _source = [onAir = QPointer<LoudnessAnalyser>(&onAir),
               cue = QPointer<LoudnessAnalyser>(&cue)](bool ofCue) {
        const LoudnessAnalyser* analyser = ofCue ? cue.data() : onAir.data();
        return analyser ? analyser->readings() : LoudnessReadings{};
    };
    // Told on the measuring thread, heard here.
    connect(&onAir, &LoudnessAnalyser::measured, this, [this] {
        // The choice is tested when the signal arrives, so both connections can stay in place and
        // setCue() has nothing to reconnect.
        if (!_cue)
            refresh();
    });
    connect(&cue, &LoudnessAnalyser::measured, this, [this] {
        if (_cue)
            refresh();
    });
}

void LoudnessDisplayModel::setCue(bool cue)
{
    if (cue == _cue)
        return;
    _cue = cue;
    emit cueChanged();
    refresh();
}

void LoudnessDisplayModel::setActive(bool active)
{
    if (active == _active)
        return;
    _active = active;
    emit activeChanged();
    // On becoming active this catches up with blocks that passed while refresh() returned early.
    refresh();
}

void LoudnessDisplayModel::refresh()
{
    if (!_active)
        return;
    // Must be taken before the members below are overwritten, because shown() computes from them.
    const Shown before = shown();
    _readings = _source ? _source(_cue) : LoudnessReadings{};
    _target = BroadcastPreferences::loudnessTarget();
    _limit = BroadcastPreferences::truePeakLimit();
    if (!(shown() == before))
        emit changed();
}

LoudnessDisplayModel::Shown LoudnessDisplayModel::shown() const
{
    return {shortTermText(),  truePeakText(), targetText(),  barFraction(),
            targetFraction(), aboveTarget(),  truePeakOver()};
}

QString LoudnessDisplayModel::shortTermText() const
{
    return (measured() ? number(_readings.shortTerm) : u"\u2014"_s) + u" LUFS"_s;
}

QString LoudnessDisplayModel::truePeakText() const
{
    return u"TP "_s +
           (LoudnessReadings::has(_readings.truePeakMax) ? number(_readings.truePeakMax)
                                                         : u"\u2014"_s) +
           u" dBTP"_s;
}

QString LoudnessDisplayModel::targetText() const
{
    return u"target "_s + number(_target);
}

double LoudnessDisplayModel::fractionOf(double lufs) const
{
    const double low = _target - BAR_BELOW_TARGET;
    // With a target of -23 the bar runs from -41 to -14, so -20 gives 21 / 27, about 0.78; values
    // outside stay at the ends.
    return qBound(0.0, (lufs - low) / (BAR_BELOW_TARGET + BAR_ABOVE_TARGET), 1.0);
}

double LoudnessDisplayModel::barFraction() const
{
    // Rounding first keeps the fraction equal for tiny movements, so they cause no change signal:
    // -20.04 and -19.98 both count as -20.0.
    return measured() ? fractionOf(std::round(_readings.shortTerm / BAR_STEP) * BAR_STEP) : 0;
}

double LoudnessDisplayModel::targetFraction() const
{
    // Comes to 18 / 27, two thirds of the bar, whatever the target is.
    return fractionOf(_target);
}

bool LoudnessDisplayModel::aboveTarget() const
{
    return measured() && _readings.shortTerm > _target + TARGET_TOLERANCE;
}

bool LoudnessDisplayModel::truePeakOver() const
{
    return LoudnessReadings::has(_readings.truePeakMax) && _readings.truePeakMax > _limit;
}
