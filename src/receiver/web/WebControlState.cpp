/*
 * Turns the connection's slots and the server's inputs into the JSON object that the page draws
 * from. Nothing is kept between calls, so unchanged inputs give the same object and the server can
 * recognise a repeat by comparing the encoded text.
 */
#include "WebControlState.h"

#include "receiver/controls/ConnectionListModel.h"
#include "receiver/controls/ConnectionRowModel.h"
#include "receiver/interfaces/IReceiverConnection.h"
#include "receiver/models/ChannelSlot.h"
#include "receiver/views/HomeViewModel.h"

#include <QJsonArray>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

QString toneName(ConnectionRowModel::DelayTone tone)
{
    switch (tone) {
    case ConnectionRowModel::DelayTone::Default:
        return u"default"_s;
    case ConnectionRowModel::DelayTone::Green:
        return u"green"_s;
    case ConnectionRowModel::DelayTone::Orange:
        return u"orange"_s;
    case ConnectionRowModel::DelayTone::Red:
        return u"red"_s;
    }
    return u"default"_s;
}

QJsonObject row(const ChannelSlot& slot, const WebControlState::Inputs& inputs)
{
    // build() passes only slots that have a user, which this line relies on.
    const ORVUser& user = *slot.usrUser();
    const auto delay = ConnectionRowModel::delayState(slot.numDelay());
    QString picture;
    if (user.Image() && inputs.pictureAddress)
        picture = inputs.pictureAddress(*user.Image());
    // A delay of 0.0426 seconds becomes 43 ms. A negative, infinite or NaN delay becomes null,
    // since rounding a non-finite number has no defined result and the page needs to tell
    // "unknown" from 0.
    const double seconds = slot.numDelay();
    return {{u"number"_s, slot.numSlotID()},
            {u"id"_s, user.Id()},
            {u"name"_s, user.Name()},
            {u"picture"_s, picture},
            {u"delayText"_s, delay.text},
            {u"delayTone"_s, toneName(delay.tone)},
            {u"delayMs"_s, std::isfinite(seconds) && seconds >= 0
                               ? QJsonValue(qRound64(seconds * 1000))
                               : QJsonValue()},
            {u"onAir"_s, slot.blnActive()},
            {u"cue"_s, slot.blnTxActive()},
            {u"mute"_s, slot.blnMute()}};
}

} // namespace

QJsonObject WebControlState::build(const Inputs& inputs)
{
    QJsonArray rows;
    QString status;
    // Without a connection the list consists of empty rows alone.
    if (inputs.connection) {
        for (const auto& slot : inputs.connection->vChannelSlots()) {
            if (slot && slot->usrUser())
                rows.append(row(*slot, inputs));
        }
        status = inputs.connection->status();
    }
    // With two users and a minimum of four, this adds empty rows numbered 3 and 4; more users than
    // the minimum are all kept.
    while (rows.size() < ConnectionListModel::MINIMUM_ROWS)
        rows.append(QJsonObject{{u"number"_s, rows.size() + 1},
                                {u"name"_s, ConnectionRowModel::EMPTY_NAME},
                                {u"empty"_s, true}});
    // An empty socket status adds no separator either.
    if (!inputs.socketStatus.isEmpty())
        status += HomeViewModel::STATUS_SEPARATOR + inputs.socketStatus;
    return {{u"rows"_s, rows},
            {u"status"_s, status},
            {u"lostAudio"_s, inputs.lostAudio},
            {u"muteShown"_s, inputs.muteShown}};
}
