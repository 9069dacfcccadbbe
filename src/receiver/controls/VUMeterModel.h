#pragma once

#include "NeedleMeterModel.h"

// The lighter meter of the shared controls: a wider swing that is vertical at level 53, a
// longer needle pivoting at the bottom edge, and a sampled level scaled by vuMultiplier.
class VUMeterModel : public NeedleMeterModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the screen that shows the meter")
    Q_PROPERTY(
        double vuMultiplier READ vuMultiplier WRITE setVuMultiplier NOTIFY vuMultiplierChanged)

public:
    static constexpr double ARC = 0.85 * 3.14159265358979323846;
    static constexpr double MIN_ROTATION = -0.53 * ARC;
    static constexpr double MAX_ROTATION = 0.47 * ARC;
    static constexpr double BASE_LENGTH_FACTOR = 0.75;

    explicit VUMeterModel(Clock& clock, QObject* parent = nullptr);

    double vuMultiplier() const { return _vuMultiplier; }
    void setVuMultiplier(double multiplier);

signals:
    void vuMultiplierChanged();

protected:
    double levelFromActivity(double activity) const override { return activity * _vuMultiplier; }

private:
    double _vuMultiplier = 1;
};
