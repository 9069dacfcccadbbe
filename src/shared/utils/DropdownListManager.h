#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

// One choice of a drop-down list.
struct DropdownEntry
{
    QString label;
    // Runs when the entry is chosen; none: choosing only closes the list.
    std::function<void()> triggered;
    // False shows the entry disabled: it cannot be chosen. None counts as enabled.
    std::optional<bool> isEnabled;

    bool enabled() const { return isEnabled.value_or(true); }
};

// The one open drop-down list, shown in a bubble anchored at the control that opened it.
// Static, as there is one; the window's bubble follows changed().
class DropdownListManager : public QObject
{
    Q_OBJECT

public:
    // Replaces the list that is open, if any.
    static void showDropdown(const QList<DropdownEntry>& entries, QObject* source);
    // Runs the entry's action, if any, then closes the list. False, and nothing happens, for
    // a disabled entry, an index out of range or no open list.
    static bool choose(int index);
    // Closes without a choice (a touch outside the bubble): nothing runs.
    static void dismiss();

    static bool isOpen();
    static QList<DropdownEntry> entries();
    // The control the bubble points at; null when it went away.
    static QObject* source();

    static DropdownListManager* instance();

signals:
    void changed();

private:
    DropdownListManager() = default;
    void close();

    bool _open = false;
    QList<DropdownEntry> _entries;
    QPointer<QObject> _source;
};
