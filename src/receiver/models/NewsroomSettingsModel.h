#pragma once

#include "OutputPickersModel.h"

#include <QObject>
#include <QStringList>

// The newsroom section of the advanced settings window: the programme and preview output
// devices, on-air recording and the lost-audio desktop notification, read from and written to
// the receiver's store at every change. The device pickers are there only when the program
// has its outputs in the ServiceLocator.
class NewsroomSettingsModel final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool recordingEnabled READ recordingEnabled WRITE setRecordingEnabled NOTIFY
                   recordingEnabledChanged)
    Q_PROPERTY(QString recordingFolder READ recordingFolder WRITE setRecordingFolder NOTIFY
                   recordingFolderChanged)
    Q_PROPERTY(QString recordingFormat READ recordingFormat WRITE setRecordingFormat NOTIFY
                   recordingFormatChanged)
    Q_PROPERTY(QStringList recordingFormats READ recordingFormats CONSTANT)
    Q_PROPERTY(bool lostAudioNotification READ lostAudioNotification WRITE setLostAudioNotification
                   NOTIFY lostAudioNotificationChanged)
    Q_PROPERTY(OutputPickersModel* outputs READ outputs CONSTANT)
public:
    explicit NewsroomSettingsModel(QObject* parent = nullptr);

    // Null without outputs.
    OutputPickersModel* outputs() const { return _outputs; }

    bool recordingEnabled() const;
    void setRecordingEnabled(bool value);
    QString recordingFolder() const;
    // A relative or empty folder is refused (the stored one stays).
    void setRecordingFolder(const QString& folder);
    QString recordingFormat() const;
    void setRecordingFormat(const QString& format);
    QStringList recordingFormats() const;
    bool lostAudioNotification() const;
    void setLostAudioNotification(bool value);
    // Back to the user's music folder, then "Tessavo".
    Q_INVOKABLE void resetRecordingFolder();

signals:
    void recordingEnabledChanged();
    void recordingFolderChanged();
    void recordingFormatChanged();
    void lostAudioNotificationChanged();

private:
    OutputPickersModel* _outputs = nullptr;
};
