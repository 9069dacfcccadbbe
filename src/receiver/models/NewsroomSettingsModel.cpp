/*
 * Carries the newsroom settings between the window and the stored preferences without holding a
 * copy: getters read the store, and setters compare with it, write, then raise their signal. A
 * value that is equal or refused returns before the write, so bindings are not notified in vain.
 */
#include "NewsroomSettingsModel.h"

#include "receiver/NewsroomPreferences.h"
#include "receiver/services/NewsroomOutputs.h"
#include "shared/utils/ServiceLocator.h"

#include <QDir>
#include <QUrl>

NewsroomSettingsModel::NewsroomSettingsModel(QObject* parent) : QObject(parent)
{
    // Looked up only here: outputs registered later are not picked up, and the pointer stays null
    // for the life of the model, as the CONSTANT property requires.
    if (auto* outputs = ServiceLocator::getService<NewsroomOutputs>())
        _outputs = new OutputPickersModel(*outputs, this);
}

bool NewsroomSettingsModel::recordingEnabled() const
{
    return NewsroomPreferences::recordingEnabled();
}

void NewsroomSettingsModel::setRecordingEnabled(bool value)
{
    if (value == recordingEnabled())
        return;
    NewsroomPreferences::setRecordingEnabled(value);
    emit recordingEnabledChanged();
}

QString NewsroomSettingsModel::recordingFolder() const
{
    return NewsroomPreferences::recordingFolder();
}

void NewsroomSettingsModel::setRecordingFolder(const QString& folder)
{
    // A folder dialog hands over a file URL.
    const QUrl url(folder);
    const QString path = url.isLocalFile() ? url.toLocalFile() : folder;
    // Cleaned before it is compared, so "/rec/news/" matches a stored "/rec/news" and raises
    // nothing.
    if (!QDir::isAbsolutePath(path) || QDir::cleanPath(path) == recordingFolder())
        return;
    NewsroomPreferences::setRecordingFolder(QDir::cleanPath(path));
    emit recordingFolderChanged();
}

QString NewsroomSettingsModel::recordingFormat() const
{
    return NewsroomPreferences::recordingFormat();
}

void NewsroomSettingsModel::setRecordingFormat(const QString& format)
{
    // Only a listed format reaches the store; another string leaves the old one in place without a
    // signal.
    if (format == recordingFormat() || !recordingFormats().contains(format))
        return;
    NewsroomPreferences::setRecordingFormat(format);
    emit recordingFormatChanged();
}

QStringList NewsroomSettingsModel::recordingFormats() const
{
    return {NewsroomPreferences::FORMAT_FLAC, NewsroomPreferences::FORMAT_WAV};
}

bool NewsroomSettingsModel::lostAudioNotification() const
{
    return NewsroomPreferences::lostAudioNotification();
}

void NewsroomSettingsModel::setLostAudioNotification(bool value)
{
    if (value == lostAudioNotification())
        return;
    NewsroomPreferences::setLostAudioNotification(value);
    emit lostAudioNotificationChanged();
}

void NewsroomSettingsModel::resetRecordingFolder()
{
    // Goes through the setter, so the signal is raised only if the folder really changes.
    setRecordingFolder(NewsroomPreferences::defaultRecordingFolder());
}
