#pragma once

#include "ScreenContext.h"

#include "shared/interfaces/EventDispatcher.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class IReceiverConnection;

// Stands where the home screen goes until it exists: the connection's status, "Log out" and
// "Quit", handed to the shell as the bubbling "doLogout" and "close".
class HomePlaceholderViewModel : public QObject, public EventDispatcher
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the navigator")
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)

public:
    HomePlaceholderViewModel(const ScreenContext& context, QObject* parent);
    ~HomePlaceholderViewModel() override;

    QString status() const { return _status; }

    Q_INVOKABLE void logout();
    Q_INVOKABLE void quit();

signals:
    void statusChanged();

private:
    void refresh();

    IReceiverConnection* _connection = nullptr;
    QString _status;
};
