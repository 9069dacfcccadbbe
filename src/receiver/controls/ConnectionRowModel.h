#pragma once

#include "ConnectionListModel.h"

#include "shared/interfaces/EventDispatcher.h"
#include "shared/net/ORVUser.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

class ChannelSlot;

// One row of a connection list: shows the slot at its position and turns presses on its cue,
// mute, preview and close buttons into bubbling connection events with the slot's user. The list
// reuses rows, so a row follows only the slot it shows at the moment. It changes nothing in
// the connection; it only marks its slot muted or not, as both home screens need.
class ConnectionRowModel : public QObject, public EventDispatcher
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ConnectionListModel* list READ list WRITE setList NOTIFY listChanged)
    Q_PROPERTY(int index READ index WRITE setIndex NOTIFY indexChanged)
    Q_PROPERTY(bool hasSlot READ hasSlot NOTIFY stateChanged)
    Q_PROPERTY(QString number READ number NOTIFY stateChanged)
    Q_PROPERTY(QString name READ name NOTIFY stateChanged)
    Q_PROPERTY(QString delayText READ delayText NOTIFY delayChanged)
    Q_PROPERTY(QString delayLabelStyleName READ delayLabelStyleName NOTIFY delayChanged)
    Q_PROPERTY(QString styleName READ styleName NOTIFY stateChanged)
    Q_PROPERTY(bool stale READ stale NOTIFY delayChanged)
    // The row's reporter is the one on air: the row shows its tally.
    Q_PROPERTY(bool onAir READ onAir NOTIFY stateChanged)
    Q_PROPERTY(bool txOn READ txOn NOTIFY stateChanged)
    Q_PROPERTY(bool cueUnheard READ cueUnheard NOTIFY stateChanged)
    Q_PROPERTY(bool txEnabled READ hasSlot NOTIFY stateChanged)
    Q_PROPERTY(bool closeEnabled READ hasSlot NOTIFY stateChanged)
    Q_PROPERTY(bool muteOn READ muteOn NOTIFY stateChanged)
    Q_PROPERTY(bool enableMuteChannel READ enableMuteChannel NOTIFY muteSettingChanged)
    Q_PROPERTY(bool tapToSelect READ tapToSelect NOTIFY stateChanged)
    Q_PROPERTY(bool previewAvailable READ previewAvailable NOTIFY previewChanged)
    Q_PROPERTY(bool previewEnabled READ previewEnabled NOTIFY previewChanged)
    Q_PROPERTY(bool previewOn READ previewOn NOTIFY previewChanged)
    Q_PROPERTY(QString delayMsText READ delayMsText NOTIFY delayChanged)
    Q_PROPERTY(QImage picture READ picture NOTIFY pictureChanged)
    Q_PROPERTY(bool hasPicture READ hasPicture NOTIFY pictureChanged)
    Q_PROPERTY(QString customDelayLabelDefaultStyleName MEMBER _delayDefaultStyle WRITE
                   setCustomDelayLabelDefaultStyleName NOTIFY stateChanged)
    Q_PROPERTY(QString customGreenDelayLabelStyleName MEMBER _delayGreenStyle WRITE
                   setCustomGreenDelayLabelStyleName NOTIFY stateChanged)
    Q_PROPERTY(QString customOrangeDelayLabelStyleName MEMBER _delayOrangeStyle WRITE
                   setCustomOrangeDelayLabelStyleName NOTIFY stateChanged)
    Q_PROPERTY(QString customRedDelayLabelStyleName MEMBER _delayRedStyle WRITE
                   setCustomRedDelayLabelStyleName NOTIFY stateChanged)

public:
    static inline const QString STYLE_ACTIVE = QStringLiteral("channelSlotActive");
    static inline const QString STYLE_INACTIVE = QStringLiteral("channelSlotInactive");
    static inline const QString EMPTY_NAME = QStringLiteral("Empty");
    static inline const QString CHANGE_MUTE_CHANNEL_SETTING =
        QStringLiteral("changeMuteChannelSetting");

    enum class DelayTone
    {
        Default,
        Green,
        Orange,
        Red
    };
    struct DelayState
    {
        QString text;
        DelayTone tone;
    };
    // The text and tone of a live delay in seconds (-1 when not on air).
    static DelayState delayState(double seconds);
    // What a line without contact for that many seconds shows in place of its delay.
    static DelayState noContactState(int seconds);

    explicit ConnectionRowModel(QObject* parent = nullptr);
    ~ConnectionRowModel() override;

    ConnectionListModel* list() const { return _list; }
    void setList(ConnectionListModel* list);
    // The row's position in the list; every change takes that position's slot.
    int index() const { return _index; }
    void setIndex(int index);

    // The slot shown; null for an empty row.
    const std::shared_ptr<ChannelSlot>& slot() const { return _slot; }
    bool hasSlot() const { return bool(_slot); }
    QString number() const { return _number; }
    QString name() const { return _name; }
    QString delayText() const { return _delayText; }
    QString delayLabelStyleName() const;
    QString styleName() const { return _styleName; }
    bool onAir() const { return _styleName == STYLE_ACTIVE; }
    // The field client has not kept itself alive within the time-out.
    bool stale() const;
    bool txOn() const { return _txOn; }
    // The cue is on but does not reach the user.
    bool cueUnheard() const { return _cueUnheard; }
    bool muteOn() const { return _muteOn; }
    bool tapToSelect() const { return _tapToSelect; }
    bool enableMuteChannel() const;
    QImage picture() const { return _picture; }
    bool hasPicture() const { return !_picture.isNull(); }
    // The list's connection offers previews; this row's user can be previewed (off air);
    // this row's user is being previewed.
    bool previewAvailable() const;
    bool previewEnabled() const;
    bool previewOn() const;
    // The live delay in whole milliseconds ("183 ms"); empty while nothing is measured.
    QString delayMsText() const;
    // The graph of the user's last minute (see DelayHistory::points) and its scale.
    QList<QPointF> delayPoints() const;
    double delayPeakMs() const;

    void setCustomDelayLabelDefaultStyleName(const QString& name);
    void setCustomGreenDelayLabelStyleName(const QString& name);
    void setCustomOrangeDelayLabelStyleName(const QString& name);
    void setCustomRedDelayLabelStyleName(const QString& name);

    // The buttons' presses; none of them selects the row.
    Q_INVOKABLE void pressTX();
    Q_INVOKABLE void pressMute();
    Q_INVOKABLE void pressClose();
    // The headphone button: previews the user, or ends the preview when it is theirs.
    Q_INVOKABLE void pressPreview();
    // A tap on the row outside its buttons: selects it when tap-to-select is on.
    Q_INVOKABLE void tap();

    // Stops following the slot and the preferences and forgets the slot.
    void dispose();

signals:
    void listChanged();
    void indexChanged();
    void stateChanged();
    // The delay's texts, tone and staleness: they change with samples, the rest seldom.
    void delayChanged();
    void pictureChanged();
    void muteSettingChanged();
    void previewChanged();
    void delayHistoryChanged();

private:
    void takeData();
    void applyState();
    // Gives whether what the row shows of the delay changed.
    bool updateDelay();
    void unfollowSlot();
    void loadPicture();
    void raise(const QString& type);

    QPointer<ConnectionListModel> _list;
    int _index = -1;
    std::shared_ptr<ChannelSlot> _slot;
    ListenerHandle _slotChange = 0;
    ListenerHandle _slotUpdate = 0;
    ListenerHandle _muteSetting = 0;
    QString _number;
    QString _name;
    QString _delayText;
    DelayTone _delayTone = DelayTone::Default;
    QString _delayMsShown; // the milliseconds text as last shown
    QString _styleName = STYLE_INACTIVE;
    bool _txOn = false;
    bool _cueUnheard = false;
    bool _muteOn = false;
    bool _tapToSelect = false;
    QString _pictureName;
    QImage _picture;
    QString _delayDefaultStyle;
    QString _delayGreenStyle;
    QString _delayOrangeStyle;
    QString _delayRedStyle;
};
