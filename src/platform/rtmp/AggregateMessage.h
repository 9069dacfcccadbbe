#pragma once

#include "RtmpMessage.h"

#include <QList>

#include <optional>

// Splits an aggregate message (type 22: a run of FLV-tag-shaped sub-messages). The aggregate's
// stream id replaces the sub-messages' own, and their timestamps are moved so that the first
// one falls on the aggregate's timestamp. None when a sub-message runs past the end.
class AggregateMessage
{
public:
    static std::optional<QList<RtmpMessage>> split(const RtmpMessage& aggregate);
    static RtmpMessage join(const QList<RtmpMessage>& parts, quint32 streamId);
};
