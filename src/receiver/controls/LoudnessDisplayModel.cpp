#include "LoudnessDisplayModel.h"

#include "receiver/BroadcastPreferences.h"
#include "receiver/services/OnAirLoudness.h"
#include "shared/utils/ServiceLocator.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// A minus sign, not a hyphen, and one decimal.
QString number(double value)
{
    return QString::number(value, 'f', 1).replace(u'-', u'\u2212');
}

} // namespace

LoudnessDisplayModel::LoudnessDisplayModel(QObject* parent)
    : QObject(parent), _source([](bool cue) {
          const OnAirLoudness* loudness = ServiceLocator::getService<OnAirLoudness>();
          if (!loudness)
              return LoudnessReadings{};
          return cue ? loudness->cue() : loudness->onAir();
      }),
      _target(BroadcastPreferences::loudnessTarget()), _limit(BroadcastPreferences::truePeakLimit())
{
}

void LoudnessDisplayModel::setCue(bool cue)
{
    if (cue == _cue)
        return;
    _cue = cue;
    emit cueChanged();
    refresh();
}

void LoudnessDisplayModel::refresh()
{
    const LoudnessReadings readings = _source ? _source(_cue) : LoudnessReadings{};
    const double target = BroadcastPreferences::loudnessTarget();
    const double limit = BroadcastPreferences::truePeakLimit();
    if (readings == _readings && target == _target && limit == _limit)
        return;
    _readings = readings;
    _target = target;
    _limit = limit;
    emit changed();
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
    return qBound(0.0, (lufs - low) / (BAR_BELOW_TARGET + BAR_ABOVE_TARGET), 1.0);
}

double LoudnessDisplayModel::barFraction() const
{
    return measured() ? fractionOf(_readings.shortTerm) : 0;
}

double LoudnessDisplayModel::targetFraction() const
{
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
