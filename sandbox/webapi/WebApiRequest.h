#pragma once

#include <QList>
#include <QPair>
#include <QString>

// One request as the web API received it, kept for tests. Names and values are form-decoded;
// it has no text form because it holds passwords and tokens.
struct WebApiRequest
{
    QString method;                        // "GET", "POST", ...
    QString path;                          // decoded, segments joined with "/"
    QStringList segments;                  // decoded path segments, "/" inside one kept
    QList<QPair<QString, QString>> fields; // query fields of a GET, form fields of a POST
    QString authorization;                 // the Authorization header as sent
    int status = 0;                        // the status it was answered with

    bool hasField(const QString& name) const;
    // The first value of a field; a null text when there is none.
    QString field(const QString& name) const;
    // Every name, in the order sent.
    QStringList fieldNames() const;
};
