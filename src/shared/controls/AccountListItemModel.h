#pragma once

#include "shared/interfaces/IAlertPresenter.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The rules of one saved-accounts row: its highlight and its remove confirmation.
class AccountListItemModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool pressed READ pressed WRITE setPressed NOTIFY changed)
    Q_PROPERTY(bool pressStartedOnDelete READ pressStartedOnDelete WRITE setPressStartedOnDelete
                   NOTIFY changed)
    Q_PROPERTY(bool selected READ selected WRITE setSelected NOTIFY changed)
    Q_PROPERTY(double highlightOpacity READ highlightOpacity NOTIFY changed)

public:
    static constexpr double HIGHLIGHT_OPACITY = 0.4;
    static inline const QString REMOVE_TITLE = QStringLiteral("Remove confirmation");
    static inline const QString CANCEL = QStringLiteral("Cancel");
    static inline const QString REMOVE = QStringLiteral("Remove");

    using QObject::QObject;

    // "Remove <name> from your saved account list?" with "Cancel" and "Remove".
    static AlertRequest removeConfirmation(const QString& name);

    bool pressed() const { return _pressed; }
    void setPressed(bool pressed);
    bool pressStartedOnDelete() const { return _onDelete; }
    void setPressStartedOnDelete(bool onDelete);
    bool selected() const { return _selected; }
    void setSelected(bool selected);
    // Shown while pressed (not on the delete button) or selected.
    double highlightOpacity() const;

signals:
    void changed();

private:
    bool _pressed = false;
    bool _onDelete = false;
    bool _selected = false;
};
