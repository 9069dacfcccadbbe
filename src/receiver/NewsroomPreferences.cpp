/*
 * Keeps a few typed settings on top of the generic storedValue() and storeValue() of Preferences,
 * so both classes share one store. Reads check what they find and fall back to a default; among
 * the writers, only the one for the format turns a value away. Nothing is cached here.
 */
#include "NewsroomPreferences.h"

#include "Preferences.h"

#include <QDir>
#include <QStandardPaths>

namespace {
// The type must match exactly: a stored text "true" or number 1 gives the fallback.
bool readBool(const QString& key, bool fallback)
{
    const QVariant value = Preferences::storedValue(key);
    return value.typeId() == QMetaType::Bool ? value.toBool() : fallback;
}

QString readText(const QString& key)
{
    const QVariant value = Preferences::storedValue(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}
} // namespace

QString NewsroomPreferences::defaultRecordingFolder()
{
    QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    // Used when the platform names no music folder.
    if (music.isEmpty())
        music = QDir::home().filePath(QStringLiteral("Music"));
    return QDir(music).filePath(QStringLiteral("Tessavo"));
}

bool NewsroomPreferences::recordingEnabled()
{
    return readBool(RECORDING_ENABLED, false);
}

void NewsroomPreferences::setRecordingEnabled(bool value)
{
    Preferences::storeValue(RECORDING_ENABLED, value);
}

QString NewsroomPreferences::recordingFolder()
{
    const QString folder = readText(RECORDING_FOLDER);
    // The check is made on reading, not on storing: "takes" reads as the default folder, and
    // "/a/b/../c" reads as "/a/c".
    return QDir::isAbsolutePath(folder) ? QDir::cleanPath(folder) : defaultRecordingFolder();
}

void NewsroomPreferences::setRecordingFolder(const QString& folder)
{
    Preferences::storeValue(RECORDING_FOLDER, folder);
}

QString NewsroomPreferences::recordingFormat()
{
    // The comparison respects case, so "WAV" reads as FLAC.
    return readText(RECORDING_FORMAT) == FORMAT_WAV ? FORMAT_WAV : FORMAT_FLAC;
}

void NewsroomPreferences::setRecordingFormat(const QString& format)
{
    // An unknown format leaves the stored one in place.
    if (format == FORMAT_FLAC || format == FORMAT_WAV)
        Preferences::storeValue(RECORDING_FORMAT, format);
}

bool NewsroomPreferences::lostAudioNotification()
{
    return readBool(LOST_AUDIO_NOTIFICATION, true);
}

void NewsroomPreferences::setLostAudioNotification(bool value)
{
    Preferences::storeValue(LOST_AUDIO_NOTIFICATION, value);
}
