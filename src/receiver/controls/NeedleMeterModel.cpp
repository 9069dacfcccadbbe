/*
 * Maps a level to a needle's angle and length and lays out the matching scale. The level comes
 * from setVolume(), called by a host or by a timer that samples the microphone between start() and
 * stop(). Needle and ticks share one length calculation, which cuts the length at the face's inner
 * edge, so both follow the height, face and pivot alike.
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

// Defined here because the header only forward-declares Timer, which the owning pointer needs
// complete to delete it.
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
    emit scaleChanged();
}

double NeedleMeterModel::angle() const
{
    // Linear over the swing: from -1.21 to 1.21 radians, level 75 gives 0.75 * 2.42 - 1.21 =
    // 0.605.
    return _volume / 100.0 * arc() + _swing.minRotation;
}

double NeedleMeterModel::angleDegrees() const
{
    return qRadiansToDegrees(angle());
}

double NeedleMeterModel::needleLength() const
{
    return needleLengthAt(angle());
}

double NeedleMeterModel::needleLengthAt(double angle) const
{
    // A height of 101 with factor 0.66 gives a base of 66; at 1.21 radians the length is 66 + 33 *
    // 1.21, about 105.9.
    const double base = std::floor(_meterHeight * _swing.baseLengthFactor);
    return base + base / 2.0 * std::abs(angle);
}

void NeedleMeterModel::setFace(const QRectF& face)
{
    if (face == _face)
        return;
    _face = face;
    emit needleChanged();
    emit scaleChanged();
}

void NeedleMeterModel::setPivot(const QPointF& pivot)
{
    if (pivot == _pivot)
        return;
    _pivot = pivot;
    emit needleChanged();
    emit scaleChanged();
}

double NeedleMeterModel::drawnNeedleLength() const
{
    return drawnLengthAt(angle());
}

double NeedleMeterModel::drawnLengthAt(double angle) const
{
    const double full = needleLengthAt(angle);
    const QRectF inner = _face.adjusted(FACE_MARGIN, FACE_MARGIN, -FACE_MARGIN, -FACE_MARGIN);
    // A face no larger than its margins, or a pivot outside it, gives no usable edge to cut at.
    if (!inner.isValid() || !_face.contains(_pivot))
        return full;
    // The needle points along (sin, -cos) of its angle: the nearest edge in that direction.
    const double dx = std::sin(angle);
    const double dy = -std::cos(angle);
    double reach = full;
    // Distance and direction carry the same sign for a pivot inside the inner face, so the
    // quotient is a positive length. A zero component never meets that pair of edges and must not
    // be divided by.
    if (dx > 0)
        reach = std::min(reach, (inner.right() - _pivot.x()) / dx);
    else if (dx < 0)
        reach = std::min(reach, (inner.left() - _pivot.x()) / dx);
    if (dy < 0)
        reach = std::min(reach, (inner.top() - _pivot.y()) / dy);
    else if (dy > 0)
        reach = std::min(reach, (inner.bottom() - _pivot.y()) / dy);
    // The pivot may lie within the margin, beyond the inner edge, which makes the distance
    // negative.
    return std::max(0.0, reach);
}

QVariantList NeedleMeterModel::scaleTicks() const
{
    QVariantList ticks;
    const double step = arc() / SCALE_DIVISIONS;
    for (int i = 0; i <= SCALE_DIVISIONS; ++i) {
        const double angle = _swing.minRotation + i * step;
        const bool major = i % 2 == 0;
        // Measured at the tick's own angle, so the scale bends with the cut: a drawn length of 66
        // puts a major tick from 52 to 62.
        const double outer = drawnLengthAt(angle) - TICK_INSET;
        const double inner = outer - (major ? MAJOR_TICK_LENGTH : MINOR_TICK_LENGTH);
        const double dx = std::sin(angle);
        const double dy = -std::cos(angle);
        ticks.append(QVariantMap{{QStringLiteral("x1"), _pivot.x() + dx * inner},
                                 {QStringLiteral("y1"), _pivot.y() + dy * inner},
                                 {QStringLiteral("x2"), _pivot.x() + dx * outer},
                                 {QStringLiteral("y2"), _pivot.y() + dy * outer},
                                 {QStringLiteral("major"), major},
                                 {QStringLiteral("warning"), i >= WARNING_DIVISION}});
    }
    return ticks;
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
        // Created at the first start and reused after stop(). The callback may capture this
        // because the model owns the timer.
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
    // Read before the timer stops, as afterwards it would be false and the signal would be lost.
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
    // Stopping comes first, while the timer still exists to tell whether sampling ended. With the
    // microphone cleared, a later start() throws until one is set again.
    stop();
    _tmrSample.reset();
    _microphone = nullptr;
}

void NeedleMeterModel::sample()
{
    // The guarded pointer turns null if the microphone is destroyed while sampling; the needle
    // then keeps its last level.
    if (!_microphone)
        return;
    // setVolume() clamps the result, so an activity of 40 tripled to 120 shows as 100.
    setVolume(levelFromActivity(_microphone->activityLevel()));
}
