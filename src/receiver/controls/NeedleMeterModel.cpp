#include "NeedleMeterModel.h"

#include "platform/audio/IMicrophone.h"
#include "platform/time/Clock.h"
#include "shared/utils/ProgrammingError.h"

#include <QtMath>

#include <algorithm>

#include <cmath>

NeedleMeterModel::NeedleMeterModel(Clock& clock, Swing swing, QObject* parent)
    : QObject(parent), _clock(clock), _swing(swing)
{
}

NeedleMeterModel::~NeedleMeterModel() = default;

void NeedleMeterModel::setVolume(double level)
{
    // NaN (no level known) shows as silence.
    const double clamped = std::isnan(level) ? 0.0 : std::clamp(level, 0.0, 100.0);
    if (clamped == _volume)
        return;
    _volume = clamped;
    emit needleChanged();
}

void NeedleMeterModel::setMeterHeight(double height)
{
    const double value = std::max(0.0, height);
    if (value == _meterHeight)
        return;
    _meterHeight = value;
    emit needleChanged();
}

double NeedleMeterModel::angle() const
{
    return _volume / 100.0 * arc() + _swing.minRotation;
}

double NeedleMeterModel::angleDegrees() const
{
    return qRadiansToDegrees(angle());
}

double NeedleMeterModel::needleLength() const
{
    const double base = std::floor(_meterHeight * _swing.baseLengthFactor);
    return base + base / 2.0 * std::abs(angle());
}

void NeedleMeterModel::setMicrophone(IMicrophone* microphone)
{
    _microphone = microphone;
}

void NeedleMeterModel::start()
{
    if (!_microphone)
        throw ProgrammingError(NO_MICROPHONE_ERROR);
    if (!_tmrSample) {
        _tmrSample = _clock.createTimer(SAMPLE_INTERVAL_MS);
        _tmrSample->setCallback([this] { sample(); });
    }
    if (_tmrSample->isActive())
        return;
    _tmrSample->start();
    emit samplingChanged();
}

void NeedleMeterModel::stop()
{
    const bool wasSampling = isSampling();
    if (_tmrSample)
        _tmrSample->stop();
    setVolume(0);
    if (wasSampling)
        emit samplingChanged();
}

bool NeedleMeterModel::isSampling() const
{
    return _tmrSample && _tmrSample->isActive();
}

void NeedleMeterModel::dispose()
{
    stop();
    _tmrSample.reset();
    _microphone = nullptr;
}

void NeedleMeterModel::sample()
{
    if (!_microphone)
        return;
    setVolume(levelFromActivity(_microphone->activityLevel()));
}
