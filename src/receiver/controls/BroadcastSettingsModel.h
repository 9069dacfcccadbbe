#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The loudness and as-run log section of the advanced settings window: the loudness target,
// the true-peak limit and how many days of as-run files are kept, stored at every change.
class BroadcastSettingsModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the advanced settings")
    Q_PROPERTY(bool loudnessEnabled READ loudnessEnabled WRITE setLoudnessEnabled NOTIFY changed)
    Q_PROPERTY(double loudnessTarget READ loudnessTarget WRITE setLoudnessTarget NOTIFY changed)
    Q_PROPERTY(double truePeakLimit READ truePeakLimit WRITE setTruePeakLimit NOTIFY changed)
    Q_PROPERTY(
        int asRunRetentionDays READ asRunRetentionDays WRITE setAsRunRetentionDays NOTIFY changed)
    Q_PROPERTY(double minLoudnessTarget READ minLoudnessTarget CONSTANT)
    Q_PROPERTY(double maxLoudnessTarget READ maxLoudnessTarget CONSTANT)
    Q_PROPERTY(double minTruePeakLimit READ minTruePeakLimit CONSTANT)
    Q_PROPERTY(double maxTruePeakLimit READ maxTruePeakLimit CONSTANT)
    Q_PROPERTY(int maxAsRunRetentionDays READ maxAsRunRetentionDays CONSTANT)

public:
    using QObject::QObject;

    bool loudnessEnabled() const;
    // Applies to the program's measurement at once: the next stream on air is measured, or not.
    void setLoudnessEnabled(bool on);
    double loudnessTarget() const;
    void setLoudnessTarget(double lufs);
    double truePeakLimit() const;
    void setTruePeakLimit(double dbtp);
    int asRunRetentionDays() const;
    void setAsRunRetentionDays(int days);

    double minLoudnessTarget() const;
    double maxLoudnessTarget() const;
    double minTruePeakLimit() const;
    double maxTruePeakLimit() const;
    int maxAsRunRetentionDays() const;

signals:
    void changed();
};
