#pragma once

#include "platform/audio/IMicrophone.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

class Clock;
class Timer;

// What a needle level meter shows, worked out here so that tests read it: the level (0..100),
// the needle's angle and its length for the meter's height. The meter either samples a
// microphone itself, 20 times a second between start() and stop(), or its host sets the
// volume. The members of the family differ in their swing, base length and how a
// microphone's activity turns into a level.
class NeedleMeterModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the screen that shows the meter")
    Q_PROPERTY(double volume READ volume WRITE setVolume NOTIFY needleChanged)
    Q_PROPERTY(double meterHeight READ meterHeight WRITE setMeterHeight NOTIFY needleChanged)
    Q_PROPERTY(double angle READ angle NOTIFY needleChanged)
    Q_PROPERTY(double angleDegrees READ angleDegrees NOTIFY needleChanged)
    Q_PROPERTY(double needleLength READ needleLength NOTIFY needleChanged)
    Q_PROPERTY(QRectF face READ face WRITE setFace NOTIFY needleChanged)
    Q_PROPERTY(QPointF pivot READ pivot WRITE setPivot NOTIFY needleChanged)
    Q_PROPERTY(double drawnNeedleLength READ drawnNeedleLength NOTIFY needleChanged)
    Q_PROPERTY(bool sampling READ isSampling NOTIFY samplingChanged)
    Q_PROPERTY(QVariantList scaleTicks READ scaleTicks NOTIFY scaleChanged)

public:
    static constexpr qint64 SAMPLE_INTERVAL_MS = 50;
    // How far inside the face's edge the drawn needle ends at most.
    static constexpr double FACE_MARGIN = 4;
    // The scale drawn where the face has none of its own: a tick every 5 of the level, longer
    // every 10, in the warning colour from 80 on; each ends TICK_INSET short of where the
    // needle's tip passes.
    static constexpr int SCALE_DIVISIONS = 20;
    static constexpr int WARNING_DIVISION = 16;
    static constexpr double MAJOR_TICK_LENGTH = 10;
    static constexpr double MINOR_TICK_LENGTH = 5;
    static constexpr double TICK_INSET = 4;
    static inline const QString NO_MICROPHONE_ERROR =
        QStringLiteral("[VUMeter] No microphone was set!");

    struct Swing
    {
        double minRotation; // radians at level 0, left of vertical
        double maxRotation; // radians at level 100
        double baseLengthFactor;
    };

    NeedleMeterModel(Clock& clock, Swing swing, QObject* parent = nullptr);
    ~NeedleMeterModel() override;

    double volume() const { return _volume; }
    // Clamped to 0..100; a microphone not yet in use reports a negative level, shown as 0.
    void setVolume(double level);

    // The height the needle is measured against; the layout sets it at every layout.
    double meterHeight() const { return _meterHeight; }
    void setMeterHeight(double height);

    // Radians, growing clockwise, 0 straight up.
    double angle() const;
    double angleDegrees() const;
    // Base length (a share of the height, whole pixels) plus half of it per radian of swing.
    double needleLength() const;

    // The face as drawn and the needle's pivot on it, in the meter's coordinates; the layout
    // sets them. No face: the needle is drawn at its full length.
    QRectF face() const { return _face; }
    void setFace(const QRectF& face);
    QPointF pivot() const { return _pivot; }
    void setPivot(const QPointF& pivot);
    // The needle's length as drawn: its full length where that stays on the face, else cut
    // FACE_MARGIN short of the face's edge, so that the needle never reaches past the face.
    double drawnNeedleLength() const;
    // The scale's ticks in the meter's coordinates, from level 0 up: each {x1, y1} (inner
    // end), {x2, y2} (outer end), major, warning.
    QVariantList scaleTicks() const;

    const Swing& swing() const { return _swing; }
    double arc() const { return _swing.maxRotation - _swing.minRotation; }

    // Takes effect at the next sample; null for none.
    void setMicrophone(IMicrophone* microphone);
    IMicrophone* microphone() const { return _microphone; }

    // Raises ProgrammingError with NO_MICROPHONE_ERROR when no microphone was given; starting
    // again while sampling changes nothing.
    void start();
    // Stops sampling and drops the needle to 0, also when it never started.
    Q_INVOKABLE void stop();
    bool isSampling() const;
    // Stops for good and releases the timer.
    void dispose();

signals:
    void needleChanged();
    // The face, the pivot or the height changed: the scale is drawn anew.
    void scaleChanged();
    void samplingChanged();

protected:
    // The level a sampled activity level shows, before clamping.
    virtual double levelFromActivity(double activity) const = 0;

private:
    void sample();
    double needleLengthAt(double angle) const;
    // The length drawn at the angle: the full length, cut at the face's inner edge.
    double drawnLengthAt(double angle) const;

    Clock& _clock;
    const Swing _swing;
    double _volume = 0;
    double _meterHeight = 0;
    QRectF _face;
    QPointF _pivot;
    QPointer<IMicrophone> _microphone;
    std::unique_ptr<Timer> _tmrSample;
};
