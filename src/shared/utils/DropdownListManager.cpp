/*
 * Keeps the state of the single dropdown list shared by the program. Opening fills it, choosing or
 * dismissing empties it, and both signal a change once the state is complete.
 */
#include "DropdownListManager.h"

DropdownListManager* DropdownListManager::instance()
{
    static DropdownListManager* one = new DropdownListManager;
    return one;
}

void DropdownListManager::showDropdown(const QList<DropdownEntry>& entries, QObject* source)
{
    // A list already open is simply replaced, with one signal and no closed state in between.
    DropdownListManager* self = instance();
    self->_open = true;
    self->_entries = entries;
    self->_source = source;
    emit self->changed();
}

bool DropdownListManager::choose(int index)
{
    DropdownListManager* self = instance();
    // A stale index, a disabled entry or a closed list changes nothing and leaves an open list
    // open.
    if (!self->_open || index < 0 || index >= self->_entries.size() ||
        !self->_entries.at(index).enabled())
        return false;
    // The action may open another list: the chosen one is closed first.
    const std::function<void()> action = self->_entries.at(index).triggered;
    // Closing clears the entries, which is why the action was copied out first.
    self->close();
    if (action)
        action();
    return true;
}

void DropdownListManager::dismiss()
{
    instance()->close();
}

void DropdownListManager::close()
{
    // Dismissing a closed list sends no signal.
    if (!_open)
        return;
    _open = false;
    _entries.clear();
    _source.clear();
    emit changed();
}

bool DropdownListManager::isOpen()
{
    return instance()->_open;
}

QList<DropdownEntry> DropdownListManager::entries()
{
    return instance()->_entries;
}

QObject* DropdownListManager::source()
{
    return instance()->_source.data();
}
