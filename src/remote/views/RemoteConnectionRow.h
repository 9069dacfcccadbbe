#pragma once

#include "receiver/controls/ConnectionRowModel.h"
#include "shared/interfaces/EventDispatcher.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

class ChannelSlot;

// One row of the remote's connection list: a channel slot's number, user, delay state (told as
// the receiver's rows tell it), cue, mute and close, or "Empty". Presses become bubbling
// connection events with the slot's user ("activateOutgoingStream", "deactivateOutgoingStream",
// "activateIncomingStream", "deactivateIncomingStream", "disconnect"); the row changes nothing
// in the connection.
class RemoteConnectionRow : public QObject, public EventDispatcher
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Rows are made by the home screen's view model")
    Q_PROPERTY(int number READ number NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString delayText READ delayText NOTIFY changed)
    Q_PROPERTY(QString delayState READ delayState NOTIFY changed)
    Q_PROPERTY(QString delayLabelStyleName READ delayLabelStyleName NOTIFY changed)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    Q_PROPERTY(bool active READ active NOTIFY changed)
    Q_PROPERTY(bool cueOn READ cueOn NOTIFY changed)
    Q_PROPERTY(bool muted READ muted NOTIFY changed)
    Q_PROPERTY(bool selectable READ selectable NOTIFY changed)
    Q_PROPERTY(QString styleName READ styleName NOTIFY changed)
    // The mute button shows while the preference offers muting channels.
    Q_PROPERTY(bool enableMuteChannel READ enableMuteChannel NOTIFY muteSettingChanged)

public:
    static inline const QString& EMPTY_NAME = ConnectionRowModel::EMPTY_NAME;
    static inline const QString& STYLE_ACTIVE = ConnectionRowModel::STYLE_ACTIVE;
    static inline const QString& STYLE_INACTIVE = ConnectionRowModel::STYLE_INACTIVE;

    // position: the row's place in the list, from 0.
    explicit RemoteConnectionRow(int position, QObject* parent = nullptr);
    ~RemoteConnectionRow() override;

    // The slot shown from now on; none shows "Empty". Giving the same slot again changes nothing.
    void setSlot(std::shared_ptr<ChannelSlot> slot);
    const std::shared_ptr<ChannelSlot>& slot() const { return _slot; }

    int number() const;
    QString name() const;
    QString delayText() const;
    // "default", "green", "orange" or "red"; "default" without a slot.
    QString delayState() const;
    // The theme's label style of the delay's tone, as the receiver's rows show it.
    QString delayLabelStyleName() const;
    bool empty() const { return !hasUser(); }
    bool active() const;
    bool cueOn() const;
    bool muted() const;
    bool selectable() const { return hasUser() && _selectable; }
    QString styleName() const { return active() ? STYLE_ACTIVE : STYLE_INACTIVE; }
    bool enableMuteChannel() const;

    Q_INVOKABLE void pressCue();
    Q_INVOKABLE void pressMute();
    Q_INVOKABLE void pressClose();

signals:
    void changed();
    void muteSettingChanged();

private:
    bool hasUser() const;
    void raiseForUser(const QString& type);

    int _position;
    std::shared_ptr<ChannelSlot> _slot;
    bool _selectable = false;
    // What the row hears of its slot goes with it.
    std::unique_ptr<QObject> _slotContext;
};
