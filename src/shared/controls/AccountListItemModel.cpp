/*
 * Holds the press and selection flags of one saved-accounts row and derives its highlight from
 * them; a setter signals changed() only for a new value.
 */
#include "AccountListItemModel.h"

AlertRequest AccountListItemModel::removeConfirmation(const QString& name)
{
    AlertRequest alert;
    alert.title = REMOVE_TITLE;
    alert.text = QStringLiteral("Remove %1 from your saved account list?").arg(name);
    alert.buttons = {CANCEL, REMOVE};
    return alert;
}

void AccountListItemModel::setPressed(bool pressed)
{
    if (pressed == _pressed)
        return;
    _pressed = pressed;
    emit changed();
}

void AccountListItemModel::setPressStartedOnDelete(bool onDelete)
{
    if (onDelete == _onDelete)
        return;
    _onDelete = onDelete;
    emit changed();
}

void AccountListItemModel::setSelected(bool selected)
{
    if (selected == _selected)
        return;
    _selected = selected;
    emit changed();
}

double AccountListItemModel::highlightOpacity() const
{
    // Selection wins: a selected row stays at 0.4 while its delete button is pressed, where an
    // unselected one shows 0.0.
    return _selected || (_pressed && !_onDelete) ? HIGHLIGHT_OPACITY : 0.0;
}
