#include "ChannelSlot.h"

#include "receiver/events/ChannelSlotEvent.h"
#include "receiver/net/WebApiAnswers.h"

using namespace Qt::Literals::StringLiterals;

ChannelSlot::ChannelSlot(IWebApi* webApi)
    : _api(webApi ? std::make_unique<WebApiAnswers>(*webApi) : nullptr)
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
    if (blnActive)
        _blnTxActive = true;
    if (_api) {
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
    if (_usrUser && changed(_blnTxActive, blnTxActive))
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

void ChannelSlot::updateSession()
{
    if (_objSession)
        postUpdate(false);
}

void ChannelSlot::dispose()
{
    if (_objSession) {
        _objSession->Events().append(
            QJsonObject{{u"Status"_s, STATUS_ENDED}, {u"Description"_s, DESCRIPTION_ENDED}});
        postUpdate(true);
        _objSession.reset();
    }
    removeEventListeners();
    if (_api)
        _api->cancel();
    _creating = false;
    _pendingEvents = {};
    _creatingEvents = {};
}

void ChannelSlot::logSession(const QString& status, const QString& description)
{
    if (!_usrUser)
        return; // an empty row has nobody to log
    const QJsonObject entry{{u"Status"_s, status}, {u"Description"_s, description}};
    if (_objSession) {
        _objSession->Events().append(entry);
        postUpdate(false);
        return;
    }
    _pendingEvents.append(entry);
    if (!_creating)
        postCreate();
}

void ChannelSlot::postCreate()
{
    const ORVClientPtr& owner = _usrUser->Client();
    const QJsonObject params{{u"User"_s, _usrUser->RawId()},
                             {u"Client"_s, owner ? owner->RawId() : QString()},
                             {u"Events"_s, _pendingEvents}};
    _creating = _api->create(
        SESSION_MODEL, params, [this](const QJsonValue& data) { onCreateCompleted(data); },
        [this] { onCreateFailed(); });
    _creatingEvents = _pendingEvents;
    _pendingEvents = {};
}

void ChannelSlot::onCreateCompleted(const QJsonValue& data)
{
    _creating = false;
    _creatingEvents = {};
    _objSession = std::make_shared<ORVSession>(data.toObject());
    _objSession->setUser(_usrUser);
    _objSession->setClient(_usrUser ? _usrUser->Client() : ORVClientPtr());
    if (!_pendingEvents.isEmpty()) {
        for (const QJsonValue& entry : std::as_const(_pendingEvents))
            _objSession->Events().append(entry);
        _pendingEvents = {};
        postUpdate(false);
    }
}

void ChannelSlot::onCreateFailed()
{
    // No log was made: the next mark asks again, with every entry not yet on the web API.
    _creating = false;
    for (const QJsonValue& entry : std::as_const(_pendingEvents))
        _creatingEvents.append(entry);
    _pendingEvents = _creatingEvents;
    _creatingEvents = {};
}

void ChannelSlot::postUpdate(bool closing)
{
    QJsonObject params{{u"Events"_s, _objSession->Events()}};
    if (closing)
        params.insert(u"Closed"_s, u"true"_s);
    _api->update(SESSION_MODEL, _objSession->Id(), params);
}
