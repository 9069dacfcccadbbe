// The newsroom settings: stored beside the receiver's keys, wrong values read as the defaults.
#include "platform/store/LocalStore.h"
#include "receiver/NewsroomPreferences.h"
#include "receiver/Preferences.h"
#include "receiver/models/NewsroomSettingsModel.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

// The model and the static NewsroomPreferences work on the same store, so a test can write through
// one and read through the other.
class TestNewsroomSettingsModel : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> profile;

private slots:
    void init()
    {
        // A new empty folder for each test; replacing the pointer deletes the previous one.
        // Preferences must be pointed at it before a model is made, or the test would use another
        // profile.
        profile = std::make_unique<QTemporaryDir>();
        Preferences::setProfileFolder(profile->path());
    }

    void defaults()
    {
        NewsroomSettingsModel model;
        QVERIFY(!model.recordingEnabled());
        QCOMPARE(model.recordingFormat(), NewsroomPreferences::FORMAT_FLAC);
        QVERIFY(model.recordingFolder().endsWith(QStringLiteral("/Tessavo")));
        QVERIFY(QDir::isAbsolutePath(model.recordingFolder()));
        QVERIFY(model.lostAudioNotification());
    }

    // Setters signal only an accepted change. Repeating true, a relative folder and an unknown
    // format are all silent, so each spy counts one signal although each setter is called twice or
    // more.
    void changesAreStoredAndAnnounced()
    {
        NewsroomSettingsModel model;
        QSignalSpy enabled(&model, &NewsroomSettingsModel::recordingEnabledChanged);
        QSignalSpy folder(&model, &NewsroomSettingsModel::recordingFolderChanged);
        QSignalSpy format(&model, &NewsroomSettingsModel::recordingFormatChanged);
        model.setRecordingEnabled(true);
        model.setRecordingEnabled(true);
        model.setRecordingFolder(QUrl::fromLocalFile(QStringLiteral("/srv/rec/")).toString());
        model.setRecordingFolder(QStringLiteral("relative/folder")); // refused
        model.setRecordingFormat(QStringLiteral("mp3"));             // refused
        model.setRecordingFormat(NewsroomPreferences::FORMAT_WAV);
        model.setLostAudioNotification(false);
        QCOMPARE(enabled.size(), 1);
        QCOMPARE(folder.size(), 1);
        QCOMPARE(format.size(), 1);

        // Read back from the disk, beside the receiver's own keys.
        Preferences::setProfileFolder(profile->path());
        QVERIFY(NewsroomPreferences::recordingEnabled());
        QCOMPARE(NewsroomPreferences::recordingFolder(), QStringLiteral("/srv/rec"));
        QCOMPARE(NewsroomPreferences::recordingFormat(), NewsroomPreferences::FORMAT_WAV);
        QVERIFY(!NewsroomPreferences::lostAudioNotification());
        // Reads the file without going through Preferences, which proves that the format lies
        // under its key in the receiver's own store.
        LocalStore store(profile->path(), Preferences::STORE_NAME);
        QCOMPARE(store.value(NewsroomPreferences::RECORDING_FORMAT).toString(),
                 NewsroomPreferences::FORMAT_WAV);
    }

    // A value of the wrong type or an unknown format is not converted on reading. The 0 shows this
    // best: taken as a boolean it would switch the notification off, yet the default, on, is
    // returned.
    void wrongStoredValuesReadAsDefaults()
    {
        Preferences::storeValue(NewsroomPreferences::RECORDING_ENABLED, QStringLiteral("yes"));
        Preferences::storeValue(NewsroomPreferences::RECORDING_FOLDER, 42);
        Preferences::storeValue(NewsroomPreferences::RECORDING_FORMAT, QStringLiteral("ogg"));
        Preferences::storeValue(NewsroomPreferences::LOST_AUDIO_NOTIFICATION, 0);
        QVERIFY(!NewsroomPreferences::recordingEnabled());
        QCOMPARE(NewsroomPreferences::recordingFolder(),
                 NewsroomPreferences::defaultRecordingFolder());
        QCOMPARE(NewsroomPreferences::recordingFormat(), NewsroomPreferences::FORMAT_FLAC);
        QVERIFY(NewsroomPreferences::lostAudioNotification());
    }
};

QTEST_GUILESS_MAIN(TestNewsroomSettingsModel)
#include "tst_newsroomsettingsmodel.moc"
