#pragma once

#include <QString>

// The newsroom's extra settings (on-air recording, desktop alerts), a section of their own in
// the store "TessavoReceiver" beside the receiver's preferences. A stored value of the wrong
// type reads as the default.
class NewsroomPreferences
{
public:
    static inline const QString RECORDING_ENABLED = QStringLiteral("recordingEnabled");
    static inline const QString RECORDING_FOLDER = QStringLiteral("recordingFolder");
    static inline const QString RECORDING_FORMAT = QStringLiteral("recordingFormat");
    static inline const QString LOST_AUDIO_NOTIFICATION = QStringLiteral("lostAudioNotification");

    static inline const QString FORMAT_FLAC = QStringLiteral("flac");
    static inline const QString FORMAT_WAV = QStringLiteral("wav");

    NewsroomPreferences() = delete;

    // The user's music folder, then "Tessavo".
    static QString defaultRecordingFolder();

    static bool recordingEnabled();
    static void setRecordingEnabled(bool value);
    // Absolute; empty or relative values read as the default.
    static QString recordingFolder();
    static void setRecordingFolder(const QString& folder);
    // FORMAT_FLAC or FORMAT_WAV; anything else reads as FORMAT_FLAC and is not stored.
    static QString recordingFormat();
    static void setRecordingFormat(const QString& format);
    static bool lostAudioNotification();
    static void setLostAudioNotification(bool value);
};
