#pragma once

#include <QHostAddress>
#include <QString>

#include <optional>

// Where the control page listens: an IP address and a port ("ADDR:PORT", "[V6]:PORT"; port 0
// lets the system pick). Only loopback is served over plain HTTP.
struct WebControlAddress
{
    QHostAddress address;
    quint16 port = 0;

    static std::optional<WebControlAddress> parse(const QString& text);
    bool isLoopback() const { return address.isLoopback(); }
    QString toString() const;
};
