/*
 * Holds the live state of one slot and tells listeners when it changes. The setters compare first,
 * then store, then dispatch, so a repeated value raises no event and a listener reads the new one.
 * Going on or off air is also passed to the session log writer, which is null when the slot was
 * made without a web API.
 */
#include "ChannelSlot.h"

#include "receiver/events/ChannelSlotEvent.h"
#include "receiver/models/SessionLogWriter.h"

using namespace Qt::Literals::StringLiterals;

ChannelSlot::ChannelSlot(IWebApi* webApi, Clock* retryClock)
    : _log(webApi ? std::make_shared<SessionLogWriter>(*webApi, retryClock) : nullptr)
{
}

ChannelSlot::~ChannelSlot() = default;

bool ChannelSlot::changed(bool& member, bool value)
{
    if (member == value)
        return false;
    member = value;
    return true;
}

void ChannelSlot::setBlnActive(bool blnActive)
{
    const bool differs = changed(_blnActive, blnActive);
    // Set before the event goes out, so listeners see on air and cue together. Going off air
    // leaves the cue as it was.
    if (blnActive)
        _blnTxActive = true;
    if (_log) {
        if (blnActive)
            logSession(STATUS_LIVE, DESCRIPTION_LIVE);
        else
            logSession(STATUS_QUEUED, DESCRIPTION_QUEUED);
    }
    if (differs)
        dispatchEvent(ChannelSlotEvent(ChannelSlotEvent::CHANGE));
}

void ChannelSlot::setBlnTxActive(bool blnTxActive)
{
    // The user is tested first, so on an empty row changed() does not run and the flag keeps its
    // value.
    if (_usrUser && changed(_blnTxActive, blnTxActive))
        dispatchEvent(ChannelSlotEvent(ChannelSlotEvent::CHANGE));
}

void ChannelSlot::setBlnCueUnheard(bool blnCueUnheard)
{
    if (_usrUser && changed(_blnCueUnheard, blnCueUnheard))
        dispatchEvent(ChannelSlotEvent(ChannelSlotEvent::CHANGE));
}

void ChannelSlot::setBlnMute(bool blnMute)
{
    if (_usrUser && changed(_blnMute, blnMute))
        dispatchEvent(ChannelSlotEvent(ChannelSlotEvent::CHANGE));
}

void ChannelSlot::setNumDelay(double numDelay)
{
    if (_numDelay == numDelay)
        return;
    _numDelay = numDelay;
    dispatchEvent(ChannelSlotEvent(ChannelSlotEvent::UPDATE));
}

void ChannelSlot::setNumNoContact(int seconds)
{
    if (_numNoContact == seconds)
        return;
    _numNoContact = seconds;
    dispatchEvent(ChannelSlotEvent(ChannelSlotEvent::UPDATE));
}

ORVSessionPtr ChannelSlot::objSession() const
{
    return _log ? _log->session() : nullptr;
}

void ChannelSlot::updateSession()
{
    if (_log)
        _log->update();
}

void ChannelSlot::dispose()
{
    if (_log)
        _log->close(
            QJsonObject{{u"Status"_s, STATUS_ENDED}, {u"Description"_s, DESCRIPTION_ENDED}});
    removeEventListeners();
}

// Callers must have checked _log, which is used here without a test.
void ChannelSlot::logSession(const QString& status, const QString& description)
{
    // An empty row has nobody to log.
    if (_usrUser)
        _log->mark(_usrUser, QJsonObject{{u"Status"_s, status}, {u"Description"_s, description}});
}
