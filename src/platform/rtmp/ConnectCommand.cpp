/*
 * Builds the connect command from the struct's fields and a set of fixed capability values.
 * toCommand gathers the named members into one object, in the order of the add calls, and places
 * it between the transaction id and the caller's arguments. It sends flashVersion as it stands, so
 * a caller who wants defaultFlashVersion must assign it first.
 */
#include "ConnectCommand.h"

QString ConnectCommand::defaultFlashVersion()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("WIN 9,0,124,2");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("MAC 9,0,124,2");
#else
    return QStringLiteral("LNX 9,0,124,2");
#endif
}

RtmpCommand ConnectCommand::toCommand(double transactionId) const
{
    AmfObject object;
    const auto add = [&object](const char* name, const AmfValue& value) {
        object.dynamicMembers << AmfMember{QLatin1String(name), value};
    };
    add("app", AmfValue::string(app));
    add("flashVer", AmfValue::string(flashVersion));
    add("tcUrl", AmfValue::string(tcUrl));
    add("fpad", AmfValue::boolean(false));
    add("capabilities", AmfValue::number(15));
    add("audioCodecs", AmfValue::number(AUDIO_CODECS));
    add("videoCodecs", AmfValue::number(VIDEO_CODECS));
    add("videoFunction", AmfValue::number(1));
    add("objectEncoding", AmfValue::number(objectEncoding));
    return {QStringLiteral("connect"), transactionId, AmfValue::object(object), arguments};
}
