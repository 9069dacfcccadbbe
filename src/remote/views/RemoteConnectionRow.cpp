/*
 * Shows one channel slot, or an empty place, as QML properties, and turns presses into events that
 * carry the slot's user. setSlot() swaps the slot and listens to it, so a change in the slot
 * becomes changed() and QML reads the getters again. The getters keep no copies: they read the
 * slot at each call and fall back to fixed values when it is missing or has no user.
 */
#include "RemoteConnectionRow.h"

#include "receiver/Preferences.h"
#include "receiver/controls/ConnectionRowModel.h"
#include "receiver/events/ChannelSlotEvent.h"
#include "receiver/events/ConnectionEvent.h"
#include "receiver/events/PreferencesEvent.h"
#include "receiver/models/ChannelSlot.h"
#include "receiver/theme/StyleNames.h"

RemoteConnectionRow::RemoteConnectionRow(int position, QObject* parent)
    : QObject(parent), _position(position)
{
    Preferences::addEventListener(PreferencesEvent::CHANNEL_MUTE_SETTING_CHANGED, this,
                                  [this](const Event&) { emit muteSettingChanged(); });
}

RemoteConnectionRow::~RemoteConnectionRow() = default;

void RemoteConnectionRow::setSlot(std::shared_ptr<ChannelSlot> slot)
{
    // The early return also keeps a row unselectable after pressClose() for as long as it is given
    // the same slot.
    if (slot == _slot)
        return;
    // Replacing the context destroys the old one, which ends the listening to the previous slot;
    // otherwise a slot no longer shown would still emit changed() for this row.
    _slotContext = std::make_unique<QObject>();
    _slot = std::move(slot);
    _selectable = hasUser();
    if (hasUser()) {
        for (const QString& type : {ChannelSlotEvent::CHANGE, ChannelSlotEvent::UPDATE})
            _slot->addEventListener(type, _slotContext.get(),
                                    [this](const Event&) { emit changed(); });
    }
    emit changed();
}

bool RemoteConnectionRow::hasUser() const
{
    return _slot && _slot->usrUser();
}

int RemoteConnectionRow::number() const
{
    // An empty row is numbered by its place: position 3 shows 4.
    return hasUser() ? _slot->numSlotID() : _position + 1;
}

QString RemoteConnectionRow::name() const
{
    return hasUser() ? _slot->usrUser()->Name() : EMPTY_NAME;
}

QString RemoteConnectionRow::delayText() const
{
    return hasUser() ? ConnectionRowModel::delayState(_slot->numDelay()).text : QString();
}

QString RemoteConnectionRow::delayState() const
{
    if (!hasUser())
        return QStringLiteral("default");
    switch (ConnectionRowModel::delayState(_slot->numDelay()).tone) {
    case ConnectionRowModel::DelayTone::Green:
        return QStringLiteral("green");
    case ConnectionRowModel::DelayTone::Orange:
        return QStringLiteral("orange");
    case ConnectionRowModel::DelayTone::Red:
        return QStringLiteral("red");
    case ConnectionRowModel::DelayTone::Default:
        break;
    }
    return QStringLiteral("default");
}

QString RemoteConnectionRow::delayLabelStyleName() const
{
    if (!hasUser())
        return StyleNames::LABEL_DARK;
    // The same tones as in delayState(): a new tone needs a case in both, or it shows as the
    // default one.
    switch (ConnectionRowModel::delayState(_slot->numDelay()).tone) {
    case ConnectionRowModel::DelayTone::Green:
        return StyleNames::LABEL_GREEN;
    case ConnectionRowModel::DelayTone::Orange:
        return StyleNames::LABEL_ORANGE;
    case ConnectionRowModel::DelayTone::Red:
        return StyleNames::LABEL_RED;
    case ConnectionRowModel::DelayTone::Default:
        break;
    }
    return StyleNames::LABEL_DARK;
}

bool RemoteConnectionRow::enableMuteChannel() const
{
    return Preferences::enableMuteChannel();
}

bool RemoteConnectionRow::active() const
{
    return hasUser() && _slot->blnActive();
}

bool RemoteConnectionRow::cueOn() const
{
    return hasUser() && _slot->blnTxActive();
}

bool RemoteConnectionRow::muted() const
{
    return hasUser() && _slot->blnMute();
}

void RemoteConnectionRow::pressCue()
{
    if (!hasUser())
        return;
    // The slot's cue mark is left alone here; the connection sets it when the active-channel
    // object syncs.
    raiseForUser(cueOn() ? ConnectionEvent::DEACTIVATE_OUTGOING_STREAM
                         : ConnectionEvent::ACTIVATE_OUTGOING_STREAM);
}

void RemoteConnectionRow::pressMute()
{
    if (!hasUser())
        return;
    // Read before the flip, since the event depends on the old state: an unmuted slot becomes
    // muted and raises DEACTIVATE_INCOMING_STREAM.
    const bool wasMuted = _slot->blnMute();
    _slot->setBlnMute(!wasMuted);
    raiseForUser(wasMuted ? ConnectionEvent::ACTIVATE_INCOMING_STREAM
                          : ConnectionEvent::DEACTIVATE_INCOMING_STREAM);
}

void RemoteConnectionRow::pressClose()
{
    if (!hasUser())
        return;
    // Not selectable again until the list gives this row a slot anew.
    _selectable = false;
    emit changed();
    raiseForUser(ConnectionEvent::DISCONNECT);
}

void RemoteConnectionRow::raiseForUser(const QString& type)
{
    // Callers must have checked hasUser(), as _slot is not tested here. The local pointer keeps
    // the user alive while listeners run, even if one takes the slot away.
    const ORVUserPtr user = _slot->usrUser();
    dispatchEvent(ConnectionEvent(type, user));
}
