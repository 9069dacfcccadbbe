#pragma once

#include <QByteArray>
#include <QObject>

// Something that produces FLV audio tag bodies to publish (a microphone's encoder).
class IAudioTagSource : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~IAudioTagSource() override = default;

    // Asks the source to start or stop producing tags for one more or one fewer stream.
    virtual void addTagConsumer() = 0;
    virtual void removeTagConsumer() = 0;

signals:
    // body: the whole audio message payload (FLV audio header byte, then data).
    void audioTag(quint32 timestampMs, const QByteArray& body);
};
