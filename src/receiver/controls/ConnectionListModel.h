#pragma once

#include "receiver/events/ConnectionEvent.h"
#include "receiver/models/DelayHistory.h"
#include "shared/interfaces/EventDispatcher.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QtQml/qqmlregistration.h>

#include <memory>

class ChannelSlot;
class UserPictures;

// The rows of a home screen's connection list: the connection's slots, then empty slots up to
// a minimum. It is also where the rows' events bubble to: the screen listens here for the
// intents of every row, and for selection changes. It keeps what rows show beyond their
// slots: whose preview plays, and each user's delay of the last minute.
class ConnectionListModel : public QAbstractListModel, public EventDispatcher
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the home screen")
    Q_PROPERTY(
        int selectedIndex READ selectedIndex WRITE setSelectedIndex NOTIFY selectedIndexChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY rowsRebuilt)

public:
    static constexpr int MINIMUM_ROWS = 2;

    enum Role
    {
        HasUserRole = Qt::UserRole + 1,
    };

    explicit ConnectionListModel(QObject* parent = nullptr);
    ~ConnectionListModel() override;

    // Replaces the rows with the slots, padded with empty slots to MINIMUM_ROWS; rows that
    // stay where they were keep their place (no reset).
    void rebuild(const QList<std::shared_ptr<ChannelSlot>>& channelSlots);
    // Tells every row to show its slot's state again.
    void refresh();
    // The slot of a row; null out of range. An empty slot has no user.
    std::shared_ptr<ChannelSlot> slotAt(int row) const;

    int selectedIndex() const { return _selectedIndex; }
    // -1 deselects.
    void setSelectedIndex(int row);

    // Where rows find the users' pictures; none shows the default picture.
    UserPictures* pictures() const { return _pictures; }
    void setPictures(UserPictures* pictures) { _pictures = pictures; }

    // A row's bubbling intent reaches the list's listeners.
    void bubble(const ConnectionEvent& event);

    // Whether rows offer a preview, and whose plays (null: none).
    bool previewAvailable() const { return _previewAvailable; }
    ORVUserPtr previewedUser() const { return _previewedUser; }
    void setPreview(bool available, const ORVUserPtr& user);

    // Adds every row's delay to its user's history; the graphs redraw when a half second has
    // begun since they last did.
    void sampleDelays(qint64 nowMs);
    // The user's history; null before any sample.
    const DelayHistory* delayHistory(const QString& userId) const;
    // The time of the latest sample, the graphs' "now".
    qint64 delayNowMs() const { return _delayNowMs; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void selectedIndexChanged();
    void rowsRebuilt();
    void rowsRefreshed();
    void previewChanged();
    void delayHistoryChanged();

private:
    QList<std::shared_ptr<ChannelSlot>> _rows;
    QList<std::shared_ptr<ChannelSlot>> _padding;
    int _selectedIndex = -1;
    UserPictures* _pictures = nullptr;
    bool _previewAvailable = false;
    ORVUserPtr _previewedUser;
    QHash<QString, DelayHistory> _delays;
    qint64 _delayNowMs = 0;
    qint64 _delayDrawnStep = -1;
};
