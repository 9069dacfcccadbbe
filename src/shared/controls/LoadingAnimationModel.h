#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The screen dimmer's state as the window's overlay sees it.
class LoadingAnimationModel : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(LoadingAnimation)
    QML_SINGLETON
    Q_PROPERTY(bool dimmed READ dimmed NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(bool hasMessageLabel READ hasMessageLabel NOTIFY changed)
    Q_PROPERTY(QString labelStyleName READ labelStyleName NOTIFY changed)

public:
    static LoadingAnimationModel* create(QQmlEngine*, QJSEngine*);

    bool dimmed() const;
    QString message() const;
    bool hasMessageLabel() const;
    // The message label's style as it was when the label was made.
    QString labelStyleName() const;

signals:
    void changed();

private:
    LoadingAnimationModel();
};
