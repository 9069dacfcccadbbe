/*
 * Splits a text into IP address and port and writes the two back as text, with brackets around a
 * v6 address so that its colons stay apart from the port's.
 */
#include "WebControlAddress.h"

using namespace Qt::Literals::StringLiterals;

std::optional<WebControlAddress> WebControlAddress::parse(const QString& text)
{
    // The last colon is the one before the port, as a v6 address has colons of its own:
    // "[fd00::1]:80" splits into "[fd00::1]" and "80".
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon <= 0)
        return std::nullopt;
    QString host = text.left(colon);
    const QString port = text.mid(colon + 1);
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    else if (host.contains(u':'))
        return std::nullopt; // a v6 address needs its brackets
    bool ok = false;
    const uint number = port.toUInt(&ok, 10);
    // toUInt skips leading spaces, so the first character is checked to be a digit as well.
    if (!ok || port.isEmpty() || !port.front().isDigit() || number > 65535)
        return std::nullopt;
    WebControlAddress result;
    if (!result.address.setAddress(host) || !host.front().isLetterOrNumber())
        return std::nullopt;
    result.port = quint16(number);
    return result;
}

QString WebControlAddress::toString() const
{
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? u"[%1]"_s.arg(address.toString())
                             : address.toString();
    return u"%1:%2"_s.arg(host).arg(port);
}
