#pragma once

#include "platform/audio/OutputDeviceChoice.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>

class Clock;
class IAlertPresenter;

// The newsroom's two outputs, each chosen by the device's id in the store and restored at
// start: the programme (the audio on air) and the preview. A chosen device that is away plays
// on the system's default until it returns; each time the programme or preview device goes,
// one alert says so. When the sound server goes away, one alert says that the audio on air and
// the cue are off until it returns; they come back by themselves.
class NewsroomOutputs final : public QObject
{
    Q_OBJECT
public:
    static inline const QString MISSING_TITLE = QStringLiteral("Audio device missing");
    static inline const QString PROGRAMME_MISSING_TEXT = QStringLiteral(
        "The programme output device is not connected. The audio on air plays on the system's "
        "default device until it comes back.");
    static inline const QString LOST_TITLE = QStringLiteral("Audio device lost");
    static inline const QString LOST_TEXT = QStringLiteral(
        "The sound server stopped: the audio on air and the cue are silent. Both come back by "
        "themselves when the sound server returns.");
    static inline const QString PREVIEW_MISSING_TEXT = QStringLiteral(
        "The preview output device is not connected. Previews play on the system's default "
        "device until it comes back.");

    explicit NewsroomOutputs(Clock& clock, QObject* parent = nullptr);
    ~NewsroomOutputs() override;

    OutputDeviceChoice& programme() { return _programme; }
    OutputDeviceChoice& preview() { return _preview; }
    // Store the id and play there from now on; empty is the system's default.
    void chooseProgramme(const QByteArray& id);
    void choosePreview(const QByteArray& id);
    // Whether the preview plays on another device than the audio on air.
    bool previewApart() const;

    // Where a missing device is told from now on (null: nowhere); a device already away is
    // told at once. The presenter must outlive this or be replaced first.
    void setAlerts(IAlertPresenter* alerts);

    // The sound server went away and has not returned yet.
    bool soundServerLost() const { return _soundServerLost; }

signals:
    void previewApartChanged(bool apart);
    // A device was chosen: every picker shows it.
    void choiceChanged();
    void soundServerLostChanged(bool lost);

private:
    void tellMissing(bool programme);
    void checkApart();
    void setSoundServerLost(bool lost);

    OutputDeviceChoice _programme;
    OutputDeviceChoice _preview;
    IAlertPresenter* _alerts = nullptr;
    bool _previewApart = false;
    bool _soundServerLost = false;
};
