#pragma once

#include <QString>

// Style names that both modes' shared controls carry.
class SharedStyleNames
{
public:
    // Has no style of its own: a control that carries it gets its kind's default look.
    static inline const QString BUTTON_EDIT_DARK = QStringLiteral("buttonEditDark");

    SharedStyleNames() = delete;
};
