/*
 * Keeps the rows of the connection list and changes them with the smallest row operations it can,
 * so that views keep the items of untouched rows. rebuild() compares old and new slots, updates
 * the rows, then drops an out-of-range selection and the delay histories of users who left, and
 * announces the result last. Selection, preview and delay samples are shared state that row models
 * read from here and follow by signals.
 */
#include "ConnectionListModel.h"

#include "receiver/models/ChannelSlot.h"

#include <algorithm>

ConnectionListModel::ConnectionListModel(QObject* parent) : QAbstractListModel(parent) {}

ConnectionListModel::~ConnectionListModel() = default;

void ConnectionListModel::rebuild(const QList<std::shared_ptr<ChannelSlot>>& channelSlots)
{
    QList<std::shared_ptr<ChannelSlot>> next = channelSlots;
    // The padding rows stay the same slots, so that they are not taken for new ones.
    while (_padding.size() < MINIMUM_ROWS)
        _padding << std::make_shared<ChannelSlot>();
    // Position i takes padding slot i, so one slot A gives A and padding 1, and the second row
    // matches itself at the next rebuild.
    for (qsizetype i = next.size(); i < MINIMUM_ROWS; ++i)
        next << _padding.at(i);
    // Only the rows between what stayed at the front and what stayed at the back change: the
    // list's other rows keep their items (a reset would make every row's item again).
    const qsizetype shorter = std::min(_rows.size(), next.size());
    qsizetype front = 0;
    while (front < shorter && _rows.at(front) == next.at(front))
        ++front;
    qsizetype back = 0;
    // The bound keeps a row matched from the front from being matched again from the back, which
    // would make the ranges below negative.
    while (back < shorter - front &&
           _rows.at(_rows.size() - 1 - back) == next.at(next.size() - 1 - back))
        ++back;
    // Going from A, B, C to A, C gives front 1 and back 1, so the old range is row 1 and the new
    // one is empty: one row is removed.
    const auto oldEnd = static_cast<int>(_rows.size() - back);
    const auto newEnd = static_cast<int>(next.size() - back);
    const auto first = static_cast<int>(front);
    // With as many new rows as old ones, the slots are exchanged in place.
    if (oldEnd - first == newEnd - first) {
        _rows = next;
        if (newEnd > first)
            emit dataChanged(index(first), index(newEnd - 1));
    } else {
        if (oldEnd > first) {
            beginRemoveRows({}, first, oldEnd - 1);
            _rows.remove(first, oldEnd - first);
            endRemoveRows();
        }
        if (newEnd > first) {
            beginInsertRows({}, first, newEnd - 1);
            for (int i = first; i < newEnd; ++i)
                _rows.insert(i, next.at(i));
            endInsertRows();
        }
    }
    if (_selectedIndex >= _rows.size())
        setSelectedIndex(-1);
    // A user who left starts afresh when they come back.
    for (auto it = _delays.begin(); it != _delays.end();) {
        const bool kept = std::any_of(_rows.cbegin(), _rows.cend(), [&it](const auto& slot) {
            return slot->usrUser() && slot->usrUser()->Id() == it.key();
        });
        it = kept ? std::next(it) : _delays.erase(it);
    }
    // Emitted even if no row changed; row models fetch their slot again on it, so rows and
    // histories must be final by now.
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
    // Done before the comparison, so a bad row emits nothing when nothing is selected.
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

void ConnectionListModel::setPreview(bool available, const ORVUserPtr& user)
{
    if (available == _previewAvailable && user == _previewedUser)
        return;
    _previewAvailable = available;
    _previewedUser = user;
    emit previewChanged();
}

void ConnectionListModel::sampleDelays(qint64 nowMs)
{
    for (const auto& slot : std::as_const(_rows)) {
        if (slot->usrUser())
            _delays[slot->usrUser()->Id()].add(nowMs, slot->numDelay());
    }
    _delayNowMs = nowMs;
    // Samples are stored at each call, but a redraw is asked for once per step: with steps of 500
    // ms, 1200 and 1400 share step 2 and 1500 starts step 3.
    const qint64 step = nowMs / DelayHistory::STEP_MS;
    if (step == _delayDrawnStep)
        return;
    _delayDrawnStep = step;
    emit delayHistoryChanged();
}

// The pointer leads into the hash, so use it at once and do not keep it: a new sample or a rebuild
// may move or remove the entry.
const DelayHistory* ConnectionListModel::delayHistory(const QString& userId) const
{
    const auto it = _delays.constFind(userId);
    return it == _delays.cend() ? nullptr : &it.value();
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
