/*
 * Turns one slot of the connection list into the texts, tones and button states of a row, and
 * turns presses into connection events. takeData() finds the slot by list and index and follows
 * its events; applyState() then copies the slot's state whenever it changes, while plain updates
 * touch only the delay. A row whose slot has no user shows placeholder values instead. Presses go
 * through raise(), which tells the row's own listeners first and then the list's.
 */
#include "ConnectionRowModel.h"

#include "ConnectionListModel.h"
#include "UserPictures.h"
#include "receiver/Preferences.h"
#include "receiver/events/ChannelSlotEvent.h"
#include "receiver/events/ConnectionEvent.h"
#include "receiver/events/PreferencesEvent.h"
#include "receiver/models/ChannelSlot.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

ConnectionRowModel::DelayState ConnectionRowModel::delayState(double seconds)
{
    if (std::isnan(seconds) || seconds >= 0.5)
        return {u"Delay: Severe"_s, DelayTone::Red};
    if (seconds < 0)
        return {u"Ready"_s, DelayTone::Default};
    if (seconds == 0)
        return {u"No Incoming Audio"_s, DelayTone::Default};
    if (seconds < 0.25)
        return {u"Delay: Minimal"_s, DelayTone::Green};
    return {u"Delay: Moderate"_s, DelayTone::Orange};
}

ConnectionRowModel::DelayState ConnectionRowModel::noContactState(int seconds)
{
    return {u"No contact for %1 s"_s.arg(seconds), DelayTone::Red};
}

// The mute preference is shared by all rows, so each row listens for it from its start until
// dispose(). The closing takeData() fills in the placeholder values, as there is no list yet.
ConnectionRowModel::ConnectionRowModel(QObject* parent) : QObject(parent)
{
    _muteSetting = Preferences::addEventListener(PreferencesEvent::CHANNEL_MUTE_SETTING_CHANGED,
                                                 this, [this](const Event&) {
                                                     emit muteSettingChanged();
                                                     raise(CHANGE_MUTE_CHANNEL_SETTING);
                                                 });
    takeData();
}

ConnectionRowModel::~ConnectionRowModel()
{
    dispose();
}

// May be called more than once, as the destructor calls it again: the slot is gone by then and the
// zeroed handle marks the listener as removed. The slot must be unfollowed before it is released.
void ConnectionRowModel::dispose()
{
    unfollowSlot();
    _slot.reset();
    if (_muteSetting) {
        Preferences::removeEventListener(PreferencesEvent::CHANNEL_MUTE_SETTING_CHANGED,
                                         _muteSetting);
        _muteSetting = 0;
    }
}

void ConnectionRowModel::setList(ConnectionListModel* list)
{
    if (list == _list)
        return;
    if (_list)
        _list->disconnect(this);
    _list = list;
    if (_list) {
        connect(_list, &ConnectionListModel::rowsRebuilt, this, &ConnectionRowModel::takeData);
        connect(_list, &ConnectionListModel::previewChanged, this,
                &ConnectionRowModel::previewChanged);
        connect(_list, &ConnectionListModel::delayHistoryChanged, this,
                &ConnectionRowModel::delayHistoryChanged);
        connect(_list, &ConnectionListModel::rowsRefreshed, this, [this] {
            if (_slot)
                applyState();
        });
    }
    emit listChanged();
    takeData();
    emit delayHistoryChanged();
}

void ConnectionRowModel::setIndex(int index)
{
    if (index == _index)
        return;
    _index = index;
    emit indexChanged();
    takeData();
}

// The style depends on both the tone and the four settable names, so the name setters emit
// delayChanged as well.
QString ConnectionRowModel::delayLabelStyleName() const
{
    switch (_delayTone) {
    case DelayTone::Green:
        return _delayGreenStyle;
    case DelayTone::Orange:
        return _delayOrangeStyle;
    case DelayTone::Red:
        return _delayRedStyle;
    case DelayTone::Default:
        break;
    }
    return _delayDefaultStyle;
}

bool ConnectionRowModel::stale() const
{
    // A count of 0 or more means contact is lost; a negative one means there is contact.
    return _slot && _slot->numNoContact() >= 0;
}

bool ConnectionRowModel::enableMuteChannel() const
{
    return Preferences::enableMuteChannel();
}

void ConnectionRowModel::setCustomDelayLabelDefaultStyleName(const QString& name)
{
    _delayDefaultStyle = name;
    emit delayChanged();
}

void ConnectionRowModel::setCustomGreenDelayLabelStyleName(const QString& name)
{
    _delayGreenStyle = name;
    emit delayChanged();
}

void ConnectionRowModel::setCustomOrangeDelayLabelStyleName(const QString& name)
{
    _delayOrangeStyle = name;
    emit delayChanged();
}

void ConnectionRowModel::setCustomRedDelayLabelStyleName(const QString& name)
{
    _delayRedStyle = name;
    emit delayChanged();
}

// Unfollows the old slot first, since the listener handles belong to it. The same slot may come
// back after a rebuild and is then simply followed anew.
void ConnectionRowModel::takeData()
{
    unfollowSlot();
    auto slot = _list ? _list->slotAt(_index) : nullptr;
    if (slot && slot->usrUser()) {
        // A slot is kept only if it has a user; the other methods rely on this when they read
        // usrUser() without a check.
        _slot = std::move(slot);
        _slotChange = _slot->addEventListener(ChannelSlotEvent::CHANGE, this,
                                              [this](const Event&) { applyState(); });
        // Updates come with every delay sample: a row whose text stays is not redrawn.
        _slotUpdate = _slot->addEventListener(ChannelSlotEvent::UPDATE, this, [this](const Event&) {
            if (updateDelay())
                emit delayChanged();
        });
        // The mute button shows the slot's own mark when the row takes a slot.
        _muteOn = _slot->blnMute();
        _tapToSelect = true;
        loadPicture();
        applyState();
        emit previewChanged();
        emit delayHistoryChanged();
        return;
    }
    _slot.reset();
    // An empty row is numbered by its place, counted from 1, while a taken one shows its slot's
    // ID.
    _number = QString::number(_index + 1);
    _name = EMPTY_NAME;
    _delayText.clear();
    _delayTone = DelayTone::Default;
    _delayMsShown.clear();
    _styleName = STYLE_INACTIVE;
    _txOn = false;
    _cueUnheard = false;
    _muteOn = false;
    _tapToSelect = false;
    loadPicture();
    emit stateChanged();
    emit delayChanged();
    emit previewChanged();
    emit delayHistoryChanged();
}

void ConnectionRowModel::applyState()
{
    if (!_slot)
        return;
    _number = QString::number(_slot->numSlotID());
    _name = _slot->usrUser()->Name();
    // The result is kept so that signals go out only after all fields are set.
    const bool delayMoved = updateDelay();
    _styleName = _slot->blnActive() ? STYLE_ACTIVE : STYLE_INACTIVE;
    _txOn = _slot->blnTxActive();
    _cueUnheard = _slot->blnCueUnheard();
    emit stateChanged();
    if (delayMoved)
        emit delayChanged();
    // On air or off, the preview button follows.
    emit previewChanged();
    // The selection follows the slot that is on air: an active slot selects its row, and an
    // inactive one gives up the selection only if its own row holds it, leaving other rows'
    // selection alone.
    if (_list) {
        if (_slot->blnActive())
            _list->setSelectedIndex(_index);
        else if (_list->selectedIndex() == _index)
            _list->setSelectedIndex(-1);
    }
}

bool ConnectionRowModel::updateDelay()
{
    DelayState state{{}, DelayTone::Default};
    // A dead line says so before anything it may still deliver.
    if (_slot)
        state = _slot->numNoContact() >= 0 ? noContactState(_slot->numNoContact())
                                           : delayState(_slot->numDelay());
    const QString ms = delayMsText();
    if (state.text == _delayText && state.tone == _delayTone && ms == _delayMsShown)
        return false;
    _delayText = state.text;
    _delayTone = state.tone;
    _delayMsShown = ms;
    return true;
}

// Needs the slot the handles were given by, so call it before _slot is replaced or reset.
void ConnectionRowModel::unfollowSlot()
{
    if (!_slot)
        return;
    _slot->removeEventListener(ChannelSlotEvent::CHANGE, _slotChange);
    _slot->removeEventListener(ChannelSlotEvent::UPDATE, _slotUpdate);
    _slotChange = _slotUpdate = 0;
}

void ConnectionRowModel::loadPicture()
{
    UserPictures* pictures = _list ? _list->pictures() : nullptr;
    const auto& image = _slot ? _slot->usrUser()->Image() : std::nullopt;
    const QString name = pictures && image ? *image : QString();
    // At most one connection to the pictures is left this way, however often the row loads; it
    // also ends the wait for the former user's picture.
    if (pictures)
        pictures->disconnect(this);
    _pictureName = name;
    _picture = pictures ? pictures->picture(name) : QImage();
    // Only a picture that may still arrive is waited for. The signal is shared by all names, hence
    // the comparison with the name this row shows now.
    if (pictures && !name.isEmpty() && !pictures->isSettled(name)) {
        connect(pictures, &UserPictures::pictureChanged, this, [this, pictures](const QString& n) {
            if (n != _pictureName)
                return;
            _picture = pictures->picture(n);
            emit pictureChanged();
        });
    }
    emit pictureChanged();
}

// The button state is not changed here; it follows when the slot reports its new state through
// applyState().
void ConnectionRowModel::pressTX()
{
    if (!_slot)
        return;
    raise(_txOn ? ConnectionEvent::DEACTIVATE_OUTGOING_STREAM
                : ConnectionEvent::ACTIVATE_OUTGOING_STREAM);
}

// Unlike the TX button, this one changes the row and the slot at once and then raises the matching
// intent: unmuting activates the incoming stream, muting deactivates it. Raising comes last
// because a listener may remove the row.
void ConnectionRowModel::pressMute()
{
    if (!_slot)
        return;
    const bool wasMuted = _muteOn;
    _muteOn = !wasMuted;
    _slot->setBlnMute(_muteOn);
    emit stateChanged();
    raise(wasMuted ? ConnectionEvent::ACTIVATE_INCOMING_STREAM
                   : ConnectionEvent::DEACTIVATE_INCOMING_STREAM);
}

void ConnectionRowModel::pressClose()
{
    if (!_slot)
        return;
    if (_list && _list->selectedIndex() == _index)
        _list->setSelectedIndex(-1);
    // Keeps a tap from selecting the closing row again; takeData() allows it once more when the
    // row takes a slot.
    _tapToSelect = false;
    emit stateChanged();
    raise(ConnectionEvent::DISCONNECT);
}

bool ConnectionRowModel::previewAvailable() const
{
    return _list && _list->previewAvailable();
}

// A preview can be started only while the slot is off the air.
bool ConnectionRowModel::previewEnabled() const
{
    return previewAvailable() && _slot && !_slot->blnActive();
}

bool ConnectionRowModel::previewOn() const
{
    const ORVUserPtr previewed = _list ? _list->previewedUser() : nullptr;
    // Compared by ID, so a different object for the same user still counts.
    return _slot && previewed && previewed->Id() == _slot->usrUser()->Id();
}

QString ConnectionRowModel::delayMsText() const
{
    const double seconds = _slot ? _slot->numDelay() : -1;
    if (!std::isfinite(seconds) || seconds <= 0)
        return {};
    // The cap keeps the product at 1e9 at most, which fits a 32-bit long; 0.1234 seconds gives
    // "123 ms".
    return u"%1 ms"_s.arg(std::lround(std::min(seconds, 1e6) * 1000));
}

QList<QPointF> ConnectionRowModel::delayPoints() const
{
    const DelayHistory* history =
        _slot && _list ? _list->delayHistory(_slot->usrUser()->Id()) : nullptr;
    // The history ends at the list's latest sample time, so all rows' graphs share one "now".
    return history ? history->points(_list->delayNowMs()) : QList<QPointF>();
}

double ConnectionRowModel::delayPeakMs() const
{
    const DelayHistory* history =
        _slot && _list ? _list->delayHistory(_slot->usrUser()->Id()) : nullptr;
    return history ? history->peakMs(_list->delayNowMs()) : 0;
}

void ConnectionRowModel::pressPreview()
{
    // A running preview can be ended even when starting one is no longer possible, for instance
    // after the slot went on air.
    if (!previewEnabled() && !previewOn())
        return;
    raise(previewOn() ? ConnectionEvent::END_PREVIEW : ConnectionEvent::PREVIEW_INCOMING_STREAM);
}

void ConnectionRowModel::tap()
{
    if (_tapToSelect && _list)
        _list->setSelectedIndex(_index);
}

void ConnectionRowModel::raise(const QString& type)
{
    // The row may go with a listener that rebuilds the rows: what follows is not the row's.
    const auto slot = _slot;
    // Becomes null if a listener deletes the list. From the dispatch on, only local values are
    // used, which is why the bubbling decision is made beforehand too.
    const QPointer<ConnectionListModel> list = _list;
    ConnectionEvent event(type, true, {}, slot ? slot->usrUser() : ORVUserPtr());
    // Each row hears of the mute preference by itself, so passing this one on would reach the list
    // once per row.
    const bool bubbles = type != CHANGE_MUTE_CHANNEL_SETTING;
    dispatchEvent(event);
    if (list && bubbles)
        list->bubble(event);
}
