/*
 * Maps a level to a needle angle and length, and feeds that level from a microphone on a timer or
 * from the host. Each sample goes through the subclass's levelFromActivity() and then setVolume(),
 * which clamps it. Angle and lengths are computed on demand from the stored values, so one
 * needleChanged covers them all.
 */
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
    // A NaN let through to here would never equal the stored value and would signal on every call.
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
    // With a swing of -1.21 to 1.21, level 50 gives 0.5 * 2.42 - 1.21 = 0, straight up.
    return _volume / 100.0 * arc() + _swing.minRotation;
}

double NeedleMeterModel::angleDegrees() const
{
    return qRadiansToDegrees(angle());
}

double NeedleMeterModel::needleLength() const
{
    const double base = std::floor(_meterHeight * _swing.baseLengthFactor);
    // At height 100 and factor 0.66 the base is 66; an angle of 1 radian makes it 66 + 33 = 99.
    return base + base / 2.0 * std::abs(angle());
}

void NeedleMeterModel::setFace(const QRectF& face)
{
    if (face == _face)
        return;
    _face = face;
    emit needleChanged();
}

void NeedleMeterModel::setPivot(const QPointF& pivot)
{
    if (pivot == _pivot)
        return;
    _pivot = pivot;
    emit needleChanged();
}

double NeedleMeterModel::drawnNeedleLength() const
{
    const double full = needleLength();
    const QRectF inner = _face.adjusted(FACE_MARGIN, FACE_MARGIN, -FACE_MARGIN, -FACE_MARGIN);
    // A face no larger than its two margins leaves no valid inner area, so it also yields the full
    // length.
    if (!inner.isValid() || !_face.contains(_pivot))
        return full;
    // The needle points along (sin, -cos) of its angle: the nearest edge in that direction.
    const double dx = std::sin(angle());
    const double dy = -std::cos(angle());
    double reach = full;
    if (dx > 0)
        reach = std::min(reach, (inner.right() - _pivot.x()) / dx);
    else if (dx < 0)
        reach = std::min(reach, (inner.left() - _pivot.x()) / dx);
    // For a face top at 0 and a pivot at y 90, an upright needle gets (4 - 90) / -1 = 86 at most.
    // A zero component is skipped, which avoids dividing by zero.
    if (dy < 0)
        reach = std::min(reach, (inner.top() - _pivot.y()) / dy);
    else if (dy > 0)
        reach = std::min(reach, (inner.bottom() - _pivot.y()) / dy);
    // A pivot lying within the margin can give a negative distance.
    return std::max(0.0, reach);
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
    // Read before the timer stops, since afterwards it would always be false and samplingChanged
    // would never fire.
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
    // The weakly held microphone may be gone by now; the needle then keeps its last level.
    if (!_microphone)
        return;
    setVolume(levelFromActivity(_microphone->activityLevel()));
}
