#pragma once

#include <QString>

// Who may use the control page: every request carries the profile's token (in the address or
// in the cookie the page set), names the receiver by an address rather than a host name that
// someone else's DNS could point here, and, when it says where it comes from, comes from the
// page itself. WebSocket handshakes must say where they come from.
class WebControlAccess
{
public:
    struct Request
    {
        QString scheme; // "http" or "https"
        QString host;   // the Host header: address[:port]
        QString origin; // the Origin header; empty when the request has none
        QString queryToken;
        QString cookieToken;
        bool webSocket = false;
    };

    enum class Verdict
    {
        Allowed,
        NoToken,
        WrongToken,
        BadHost,
        ForeignOrigin
    };

    explicit WebControlAccess(QString token) : _token(std::move(token)) {}

    Verdict check(const Request& request) const;
    const QString& token() const { return _token; }

    // 200 for Allowed; 401 for a missing or wrong token, 403 for the rest.
    static int httpStatus(Verdict verdict);
    // What the refusal page and the log say.
    static QString reason(Verdict verdict);
    // The cookie that carries the token for the page's other requests and its WebSocket; one
    // per port, so receivers on one machine keep theirs apart.
    static QString cookieName(int port);

private:
    // Compares in time that does not depend on where the texts differ.
    static bool sameToken(const QString& given, const QString& expected);
    static bool hostIsAddress(const QString& host);

    QString _token;
};
