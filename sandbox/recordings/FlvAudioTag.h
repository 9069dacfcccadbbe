#pragma once

#include <QByteArray>
#include <QtGlobal>

// One audio message as a player receives it: FLV audio header byte(s), then data.
struct FlvAudioTag
{
    quint32 timestampMs = 0;
    QByteArray body;
    bool operator==(const FlvAudioTag&) const = default;
};
