/*
 * Decides whether a request may use the control page. The checks run from host to origin to token
 * and stop at the first failure, so a request with several faults gets only the first verdict. The
 * verdict then gives the HTTP status and the words to show. Nothing here changes state, so
 * requests may be checked in any order.
 */
#include "WebControlAccess.h"

#include <QHostAddress>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

WebControlAccess::Verdict WebControlAccess::check(const Request& request) const
{
    if (!hostIsAddress(request.host))
        return Verdict::BadHost;
    // A WebSocket handshake without an origin enters here too and is refused, since the text it is
    // compared with is never empty. For scheme "https" and host "localhost:8443" the origin must
    // be exactly those two joined by "://".
    if (!request.origin.isEmpty() || request.webSocket) {
        // A browser names the page's own origin exactly as the address it opened.
        if (request.origin != request.scheme + u"://"_s + request.host)
            return Verdict::ForeignOrigin;
    }
    // A token in the address wins over the cookie, even when it is wrong and the cookie's is
    // right.
    const QString& token = request.queryToken.isEmpty() ? request.cookieToken : request.queryToken;
    if (token.isEmpty())
        return Verdict::NoToken;
    // Without a token of its own the receiver refuses every request that gets this far.
    if (_token.isEmpty() || !sameToken(token, _token))
        return Verdict::WrongToken;
    return Verdict::Allowed;
}

int WebControlAccess::httpStatus(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Allowed:
        return 200;
    case Verdict::NoToken:
    case Verdict::WrongToken:
        return 401;
    case Verdict::BadHost:
    case Verdict::ForeignOrigin:
        return 403;
    }
    return 403;
}

QString WebControlAccess::reason(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Allowed:
        return {};
    case Verdict::NoToken:
        return u"The address has no access key. Open the full address that the receiver shows "
               "under More, Browser control."_s;
    case Verdict::WrongToken:
        return u"The access key in the address is not this receiver's. Open the address that "
               "the receiver shows under More, Browser control."_s;
    case Verdict::BadHost:
        return u"The receiver answers only when it is opened by its address, not by a host "
               "name."_s;
    case Verdict::ForeignOrigin:
        return u"The request came from another site; only the receiver's own page may steer "
               "it."_s;
    }
    return {};
}

QString WebControlAccess::cookieName(int port)
{
    return u"tessavo_web_%1"_s.arg(port);
}

bool WebControlAccess::sameToken(const QString& given, const QString& expected)
{
    const QByteArray a = given.toUtf8();
    const QByteArray b = expected.toUtf8();
    // The loop runs over the whole expected text and gathers differences instead of stopping at
    // one. Given "ab" for "abc", the sizes differ, so difference starts at 1 and no later byte can
    // clear it.
    unsigned difference = a.size() == b.size() ? 0 : 1;
    for (qsizetype i = 0; i < b.size(); ++i)
        difference |= unsigned(uchar(b.at(i)) ^ uchar(i < a.size() ? a.at(i) : 0));
    return difference == 0;
}

bool WebControlAccess::hostIsAddress(const QString& host)
{
    if (host.isEmpty())
        return false;
    // "[v6]:port", "v4:port", or either without the port.
    const QUrl url(u"http://"_s + host);
    if (!url.isValid() || !url.userInfo().isEmpty() || !url.path().isEmpty() || url.hasQuery() ||
        url.hasFragment())
        return false;
    // A host that QUrl reads otherwise than it was written is refused: "LOCALHOST" comes back in
    // lower case and does not match.
    if (url.authority() != host)
        return false;
    // QUrl gives a v6 host without its brackets, the form that QHostAddress reads.
    const QString name = url.host();
    return name == u"localhost"_s || !QHostAddress(name).isNull();
}
