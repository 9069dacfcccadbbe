/*
 * Moves a light along a row of colour boxes as frame durations add up. Going on stage subscribes
 * onFrame() to the frame clock and leaving unsubscribes it; colours, position and gathered time
 * survive in between, so a later showing resumes where the last one stopped.
 */
#include "BusyIndicatorModel.h"

#include "shared/interfaces/Event.h"
#include "shared/interfaces/IFrameClock.h"

namespace {
// Frame durations are sums of binary fractions: a gathered time within a nanosecond of the
// cycle counts as the cycle itself, which is not yet more than it.
constexpr double TIME_TOLERANCE = 1e-9;
} // namespace

BusyIndicatorModel::BusyIndicatorModel(IFrameClock& frameClock, QObject* parent)
    : QObject(parent), _frameClock(frameClock)
{
}

BusyIndicatorModel::~BusyIndicatorModel()
{
    // The listener captures this model, so it must leave the clock before the model is gone.
    if (_frameListener)
        _frameClock.removeEventListener(IFrameClock::ENTER_FRAME, _frameListener);
}

void BusyIndicatorModel::setOnStage(bool onStage)
{
    // Repeating the same state must not register a second listener, as only one handle is kept for
    // removal.
    if (onStage == _onStage)
        return;
    _onStage = onStage;
    if (onStage) {
        if (_boxColors.isEmpty()) {
            for (int i = 0; i < BOX_COUNT; ++i)
                _boxColors.append(i == 0 ? _brightColor : _darkColor);
            _selectedIndex = 0;
            emit boxesChanged();
        }
        _frameListener = _frameClock.addEventListener(
            IFrameClock::ENTER_FRAME, this,
            [this](const Event& event) { onFrame(event.data().toDouble()); });
    } else if (_frameListener) {
        _frameClock.removeEventListener(IFrameClock::ENTER_FRAME, _frameListener);
        _frameListener = 0;
    }
    emit onStageChanged();
}

void BusyIndicatorModel::onFrame(double seconds)
{
    _elapsed += seconds;
    // A frame of 0.25 on an empty sum moves the light once and leaves 0.15, so the next frame
    // moves it again.
    if (_elapsed <= CYCLE_TIME + TIME_TOLERANCE)
        return;
    _boxColors[_selectedIndex] = _darkColor;
    _selectedIndex = (_selectedIndex + 1) % BOX_COUNT;
    _boxColors[_selectedIndex] = _brightColor;
    _elapsed -= CYCLE_TIME;
    emit boxesChanged();
}

QVariantList BusyIndicatorModel::boxColorsVariant() const
{
    QVariantList colors;
    for (const QColor& color : _boxColors)
        colors.append(color);
    return colors;
}

void BusyIndicatorModel::setDarkColor(const QColor& color)
{
    // Kept even while no boxes exist, since the first showing builds them from it.
    _darkColor = color;
    for (int i = 0; i < _boxColors.size(); ++i) {
        if (i != _selectedIndex)
            _boxColors[i] = color;
    }
    emit boxesChanged();
}

void BusyIndicatorModel::setBrightColor(const QColor& color)
{
    _brightColor = color;
    if (!_boxColors.isEmpty())
        _boxColors[_selectedIndex] = color;
    emit boxesChanged();
}
