#pragma once

#include "RtmpCommand.h"

#include <QString>

// The connect command (RTMP specification, section 7.2.1.1): the command object that names the
// application and what the client can play, then the application's own arguments.
struct ConnectCommand
{
    // Codecs we decode (every FLV audio format but the device-specific ones) and the video
    // codecs a player usually names; servers may use them to choose what to send.
    static constexpr double AUDIO_CODECS = 0x0FE7;
    static constexpr double VIDEO_CODECS = 0x00FC;

    QString app;
    QString flashVersion;
    QString tcUrl;
    int objectEncoding = 3;
    QList<AmfValue> arguments;

    // The client's name in the player convention: platform, then four version numbers.
    static QString defaultFlashVersion();
    RtmpCommand toCommand(double transactionId) const;
};
