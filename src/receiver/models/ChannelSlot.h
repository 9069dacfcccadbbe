#pragma once

#include "shared/interfaces/EventDispatcher.h"
#include "shared/net/ORVSession.h"
#include "shared/net/ORVUser.h"

#include <QJsonArray>
#include <QJsonObject>

#include <memory>

class Clock;
class IWebApi;
class SessionLogWriter;

// One admitted field user's place: its number, on air, cue, mute and live delay. In receiver
// mode it also keeps the user's session log on the web API: an entry each time the receiver
// marks it on or off air, closed when the slot goes.
class ChannelSlot : public EventDispatcher
{
public:
    static inline const QString STATUS_LIVE = QStringLiteral("Live");
    static inline const QString STATUS_QUEUED = QStringLiteral("Queued");
    static inline const QString STATUS_ENDED = QStringLiteral("Ended");
    static inline const QString DESCRIPTION_LIVE = QStringLiteral("User is live");
    static inline const QString DESCRIPTION_QUEUED = QStringLiteral("User connected to receiver");
    static inline const QString DESCRIPTION_ENDED = QStringLiteral("User is disconnected");

    // A receiver's slots keep their session logs through the web API, which must outlive them,
    // and retry failed requests on retryClock; a remote's slots (none given) never touch the
    // web API.
    explicit ChannelSlot(IWebApi* webApi = nullptr, Clock* retryClock = nullptr);
    ~ChannelSlot() override;
    ChannelSlot(const ChannelSlot&) = delete;
    ChannelSlot& operator=(const ChannelSlot&) = delete;

    int numSlotID() const { return _numSlotID; }
    void setNumSlotID(int numSlotID) { _numSlotID = numSlotID; }

    // A slot without a user is an empty row.
    const ORVUserPtr& usrUser() const { return _usrUser; }
    void setUsrUser(ORVUserPtr usrUser) { _usrUser = std::move(usrUser); }

    bool blnActive() const { return _blnActive; }
    // True also turns the cue on, without an event of its own. A receiver logs every call,
    // also one that changes nothing.
    void setBlnActive(bool blnActive);

    bool blnTxActive() const { return _blnTxActive; }
    // Ignored while the slot has no user.
    void setBlnTxActive(bool blnTxActive);

    // The cue is on but the media server carries no cue stream to the user: its stream was
    // refused and is tried again.
    bool blnCueUnheard() const { return _blnCueUnheard; }
    // Ignored while the slot has no user.
    void setBlnCueUnheard(bool blnCueUnheard);

    bool blnMute() const { return _blnMute; }
    // Ignored while the slot has no user.
    void setBlnMute(bool blnMute);

    // Seconds of delay of the user's live stream while on air; -1 when not on air.
    double numDelay() const { return _numDelay; }
    void setNumDelay(double numDelay);

    // Whole seconds since the field client last kept itself alive, once that is longer than
    // the keep-alive time-out; -1 while it is in contact (or has never said).
    int numNoContact() const { return _numNoContact; }
    void setNumNoContact(int seconds);

    // The session log on the web API, once its creation was answered and until disposal.
    ORVSessionPtr objSession() const;

    // The writer of the session log, which outlives the slot until its requests are done;
    // null in a remote's slot.
    std::shared_ptr<SessionLogWriter> sessionLog() const { return _log; }
    // Posts the whole entry list again, without a new entry.
    void updateSession();
    // Drops every listener and closes the session log; a log still being made is closed with
    // every entry once it exists.
    void dispose();

private:
    void logSession(const QString& status, const QString& description);
    bool changed(bool& member, bool value);

    // Null in a remote's slot.
    std::shared_ptr<SessionLogWriter> _log;
    int _numSlotID = 0;
    ORVUserPtr _usrUser;
    bool _blnActive = false;
    bool _blnTxActive = false;
    bool _blnMute = false;
    bool _blnCueUnheard = false;
    double _numDelay = -1;
    int _numNoContact = -1;
};
