#pragma once

#include <QObject>
#include <QVariant>

#include <functional>

class IAudioTagSource;

// A live stream on an INetConnection: played or published.
class INetStream : public QObject
{
    Q_OBJECT
public:
    using CallHandler = std::function<void(const QString& name, const QVariantList& args)>;

    using QObject::QObject;
    ~INetStream() override = default;

    virtual void play(const QString& name) = 0;
    virtual void publish(const QString& name, const QString& type = QStringLiteral("live")) = 0;
    virtual void close() = 0;

    virtual void setBufferTime(double seconds) = 0;
    virtual double bufferTime() const = 0;
    virtual void receiveAudio(bool on) = 0;
    virtual void setVolume(double volume) = 0;
    // With reliable audio off, late audio may be dropped instead of delivered late.
    virtual void setReliableAudio(bool reliable) = 0;
    virtual void setUseHardwareDecoder(bool preferred) = 0;
    virtual void setUseJitterBuffer(bool on) = 0;

    // The source whose tags a published stream sends; null detaches.
    virtual void attachAudio(IAudioTagSource* source) = 0;

    // Seconds; 0 while nothing plays.
    virtual double liveDelay() const = 0;
    virtual double bufferLength() const = 0;

    // Data calls of the stream ("onMetaData", "onPlayStatus").
    virtual void setCallHandler(CallHandler handler) = 0;

signals:
    void netStatus(const QString& code, const QVariantMap& info);
};
