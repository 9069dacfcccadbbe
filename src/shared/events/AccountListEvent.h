#pragma once

#include "shared/interfaces/Event.h"

// A saved-accounts row asks its list to delete or edit its account; bubbles to the list.
class AccountListEvent : public Event
{
public:
    static inline const QString PRESSED_DELETE = QStringLiteral("pressedDelete");
    static inline const QString PRESSED_EDIT = QStringLiteral("pressedEdit");

    AccountListEvent(QString type, int index, bool bubbles = true);

    // The row's index in the list.
    int index() const { return _index; }
    std::unique_ptr<Event> clone() const override;

protected:
    AccountListEvent(const AccountListEvent&) = default;
    AccountListEvent& operator=(const AccountListEvent&) = default;

private:
    int _index;
};
