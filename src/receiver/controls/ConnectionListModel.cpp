#include "ConnectionListModel.h"

#include "receiver/models/ChannelSlot.h"

ConnectionListModel::ConnectionListModel(QObject* parent) : QAbstractListModel(parent) {}

ConnectionListModel::~ConnectionListModel() = default;

void ConnectionListModel::rebuild(const QList<std::shared_ptr<ChannelSlot>>& channelSlots)
{
    beginResetModel();
    _rows = channelSlots;
    while (_rows.size() < MINIMUM_ROWS)
        _rows << std::make_shared<ChannelSlot>();
    endResetModel();
    if (_selectedIndex >= _rows.size())
        setSelectedIndex(-1);
    emit rowsRebuilt();
}

void ConnectionListModel::refresh()
{
    if (!_rows.isEmpty())
        emit dataChanged(index(0), index(static_cast<int>(_rows.size()) - 1));
    emit rowsRefreshed();
}

std::shared_ptr<ChannelSlot> ConnectionListModel::slotAt(int row) const
{
    if (row < 0 || row >= _rows.size())
        return {};
    return _rows.at(row);
}

void ConnectionListModel::setSelectedIndex(int row)
{
    if (row < -1 || row >= _rows.size())
        row = -1;
    if (row == _selectedIndex)
        return;
    _selectedIndex = row;
    emit selectedIndexChanged();
}

void ConnectionListModel::bubble(const ConnectionEvent& event)
{
    dispatchEvent(event);
}

int ConnectionListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(_rows.size());
}

QVariant ConnectionListModel::data(const QModelIndex& index, int role) const
{
    const auto slot = slotAt(index.row());
    if (!slot || role != HasUserRole)
        return {};
    return bool(slot->usrUser());
}

QHash<int, QByteArray> ConnectionListModel::roleNames() const
{
    return {{HasUserRole, "hasUser"}};
}
