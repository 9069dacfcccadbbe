/*
 * Translates between the control page's JSON and the receiver's own values. decode checks size,
 * syntax, shape, action and id in that order and gives either a request or the words for the first
 * failure, so a caller must ask which of the two it holds. Each encode method adds the message's
 * type and writes compact JSON. A single table pairs actions with their names and serves both
 * directions.
 */
#include "WebControlCodec.h"

#include <QJsonDocument>
#include <QJsonValue>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

using Action = WebControlRequest::Action;

// The count is part of the type: a new action must raise it as well as add its row.
const std::array<std::pair<Action, QString>, 6>& actions()
{
    static const std::array<std::pair<Action, QString>, 6> table{{
        {Action::OnAir, WebControlCodec::ON_AIR},
        {Action::CueOn, WebControlCodec::CUE_ON},
        {Action::CueOff, WebControlCodec::CUE_OFF},
        {Action::Mute, WebControlCodec::MUTE},
        {Action::Unmute, WebControlCodec::UNMUTE},
        {Action::Remove, WebControlCodec::REMOVE},
    }};
    return table;
}

QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Keeps one decimal: 42.37 becomes round(423.7) / 10 = 42.4. NaN must be sorted out before the
// call, as clamp cannot bound it.
double level(double value)
{
    return std::round(std::clamp(value, 0.0, 100.0) * 10) / 10;
}

} // namespace

WebControlCodec::Decoded WebControlCodec::decode(QByteArrayView text)
{
    if (text.size() > MAX_REQUEST_BYTES)
        return u"message too long"_s;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError)
        return u"not JSON: %1"_s.arg(error.errorString());
    if (!document.isObject())
        return u"not a JSON object"_s;
    const QJsonObject object = document.object();
    const QJsonValue action = object.value(u"action"_s);
    if (!action.isString())
        return u"no action"_s;
    WebControlRequest request;
    bool known = false;
    for (const auto& [value, name] : actions()) {
        // Names match exactly, case included.
        if (name == action.toString()) {
            request.action = value;
            known = true;
        }
    }
    if (!known)
        return u"unknown action"_s;
    const QJsonValue id = object.value(u"id"_s);
    // Only the form of the id is checked; whether there is such a user is left to the caller.
    if (!id.isString() || id.toString().isEmpty())
        return u"no user id"_s;
    request.userId = id.toString();
    return request;
}

QString WebControlCodec::actionName(WebControlRequest::Action action)
{
    for (const auto& [value, name] : actions()) {
        if (value == action)
            return name;
    }
    return {};
}

QByteArray WebControlCodec::encodeState(QJsonObject state)
{
    // insert replaces a "type" that is already there; state is a copy, so the caller's object
    // stays as it was.
    state.insert(u"type"_s, TYPE_STATE);
    return compact(state);
}

QByteArray WebControlCodec::encodeMeters(double incoming, double outgoing)
{
    // JSON has no NaN, so it is caught before level: incoming goes as null, outgoing as 0.
    return compact({{u"type"_s, TYPE_METERS},
                    {u"incoming"_s, std::isnan(incoming) ? QJsonValue() : level(incoming)},
                    {u"outgoing"_s, std::isnan(outgoing) ? 0.0 : level(outgoing)}});
}

QByteArray WebControlCodec::encodeError(const QString& text)
{
    return compact({{u"type"_s, TYPE_ERROR}, {u"text"_s, text}});
}
