/*
 * Ties the two output choices to the stored preferences, the alerts and the sound server. The
 * constructor restores the stored ids before it connects any signal, and no presenter is set yet,
 * so a device already away at start is told by setAlerts. Signals from the two choices then lead
 * to tellMissing and checkApart, and those from the sound server to setSoundServerLost. Whether
 * the preview is apart and whether the server is lost are remembered, so their signals go out only
 * on a real change.
 */
#include "NewsroomOutputs.h"

#include "platform/audio/PulseContext.h"
#include "receiver/Preferences.h"
#include "shared/interfaces/IAlertPresenter.h"

NewsroomOutputs::NewsroomOutputs(Clock& clock, QObject* parent)
    : QObject(parent), _programme(clock), _preview(clock)
{
    _programme.setChosenId(Preferences::programmeOutputDevice());
    _preview.setChosenId(Preferences::previewOutputDevice());
    connect(&_programme, &OutputDeviceChoice::fallbackChanged, this, [this](bool away) {
        if (away)
            tellMissing(true);
    });
    connect(&_preview, &OutputDeviceChoice::fallbackChanged, this, [this](bool away) {
        if (away)
            tellMissing(false);
    });
    connect(&_programme, &OutputDeviceChoice::deviceChanged, this, &NewsroomOutputs::checkApart);
    connect(&_preview, &OutputDeviceChoice::deviceChanged, this, &NewsroomOutputs::checkApart);
    // The starting value, so that checkApart reports only later changes.
    _previewApart = previewApart();
    // Queued: the alert is not shown from inside the sound server's callback.
    PulseContext* server = _programme.server().get();
    connect(
        server, &PulseContext::lost, this, [this] { setSoundServerLost(true); },
        Qt::QueuedConnection);
    connect(
        server, &PulseContext::ready, this, [this] { setSoundServerLost(false); },
        Qt::QueuedConnection);
}

NewsroomOutputs::~NewsroomOutputs() = default;

void NewsroomOutputs::chooseProgramme(const QByteArray& id)
{
    Preferences::setProgrammeOutputDevice(id);
    _programme.setChosenId(id);
    emit choiceChanged();
}

void NewsroomOutputs::choosePreview(const QByteArray& id)
{
    Preferences::setPreviewOutputDevice(id);
    _preview.setChosenId(id);
    emit choiceChanged();
}

bool NewsroomOutputs::previewApart() const
{
    // Two choices can differ and still end on one device, as when both fall back to the default,
    // so the devices are compared and not the chosen ids. A preview without a device does not
    // count as apart.
    return !_preview.device().isNull() && _preview.device().id() != _programme.device().id();
}

void NewsroomOutputs::setAlerts(IAlertPresenter* alerts)
{
    _alerts = alerts;
    if (_programme.isFallingBack())
        tellMissing(true);
    if (_preview.isFallingBack())
        tellMissing(false);
    if (_alerts && _soundServerLost)
        _alerts->showAlert({LOST_TITLE, LOST_TEXT});
}

void NewsroomOutputs::setSoundServerLost(bool lost)
{
    // A ready with no loss before it changes nothing, and a repeated loss brings no second alert.
    if (lost == _soundServerLost)
        return;
    _soundServerLost = lost;
    if (lost && _alerts)
        _alerts->showAlert({LOST_TITLE, LOST_TEXT});
    emit soundServerLostChanged(lost);
}

void NewsroomOutputs::tellMissing(bool programme)
{
    if (_alerts)
        _alerts->showAlert(
            {MISSING_TITLE, programme ? PROGRAMME_MISSING_TEXT : PREVIEW_MISSING_TEXT});
}

void NewsroomOutputs::checkApart()
{
    const bool apart = previewApart();
    if (apart == _previewApart)
        return;
    _previewApart = apart;
    emit previewApartChanged(apart);
}
