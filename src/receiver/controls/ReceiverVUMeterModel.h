#pragma once

#include "receiver/controls/NeedleMeterModel.h"

// The meter the home screens show: a symmetric swing, vertical at 50, pivoting 10 pixels
// above the bottom of its face. On a system that is not a desktop the microphone reports
// quieter, so its sampled level is tripled there. "vuMeterError" tints it for lost audio.
class ReceiverVUMeterModel : public NeedleMeterModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the screen that shows the meter")
    Q_PROPERTY(QString styleName READ styleName WRITE setStyleName NOTIFY styleNameChanged)

public:
    static constexpr double MIN_ROTATION = -1.21;
    static constexpr double MAX_ROTATION = 1.21;
    static constexpr double BASE_LENGTH_FACTOR = 0.66;
    static constexpr double BOTTOM_OFFSET = 10;
    static inline const QString ERROR_STYLE_NAME = QStringLiteral("vuMeterError");

    // desktop: whether the system counts as a desktop (Platform::isDesktop()).
    ReceiverVUMeterModel(Clock& clock, bool desktop, QObject* parent = nullptr);

    const QString& styleName() const { return _styleName; }
    // ERROR_STYLE_NAME for the error look, empty for the default.
    void setStyleName(const QString& styleName);

signals:
    void styleNameChanged();

protected:
    double levelFromActivity(double activity) const override
    {
        return _desktop ? activity : activity * 3;
    }

private:
    const bool _desktop;
    QString _styleName;
};
