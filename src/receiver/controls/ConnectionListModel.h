#pragma once

#include "receiver/events/ConnectionEvent.h"
#include "shared/interfaces/EventDispatcher.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

#include <memory>

class ChannelSlot;
class UserPictures;

// The rows of a home screen's connection list: the connection's slots, then empty slots up to
// a minimum. It is also where the rows' events bubble to: the screen listens here for the
// intents of every row, and for selection changes.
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

    // Replaces the rows with the slots, padded with empty slots to MINIMUM_ROWS.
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

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void selectedIndexChanged();
    void rowsRebuilt();
    void rowsRefreshed();

private:
    QList<std::shared_ptr<ChannelSlot>> _rows;
    int _selectedIndex = -1;
    UserPictures* _pictures = nullptr;
};
