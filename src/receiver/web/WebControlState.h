#pragma once

#include <QJsonObject>
#include <QString>

#include <functional>

class IReceiverConnection;

// What the control page shows, as the home screen shows it: the rows (the connection's slots,
// padded with empty rows as the list is), the status line and the lost-audio warning.
class WebControlState
{
public:
    struct Inputs
    {
        const IReceiverConnection* connection = nullptr; // none between connections
        QString socketStatus;
        bool lostAudio = false;
        bool muteShown = false;
        // Where a browser loads a picture file from; none shows the default picture.
        std::function<QString(const QString& fileName)> pictureAddress = {};
    };

    static QJsonObject build(const Inputs& inputs);
};
