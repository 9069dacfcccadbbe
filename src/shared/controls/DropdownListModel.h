/*
 * Declares the QML singleton through which the open list is read, chosen from and dismissed.
 */
#pragma once

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The open drop-down list as the window's bubble sees it: entries as {label, enabled}.
class DropdownListModel : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(DropdownList)
    QML_SINGLETON
    Q_PROPERTY(bool open READ open NOTIFY changed)
    Q_PROPERTY(QVariantList entries READ entries NOTIFY changed)
    Q_PROPERTY(QObject* source READ source NOTIFY changed)

public:
    static DropdownListModel* create(QQmlEngine*, QJSEngine*);

    bool open() const;
    QVariantList entries() const;
    QObject* source() const;

    Q_INVOKABLE bool choose(int index);
    Q_INVOKABLE void dismiss();

signals:
    // The one notifier of all three properties, so any change makes bindings reread each of them.
    void changed();

private:
    // Private, so that instances come from create() alone.
    DropdownListModel();
};
