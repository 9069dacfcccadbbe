#pragma once

#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>

// HTML form decoding (application/x-www-form-urlencoded) of a query string or a body.
namespace WebApiForm {

// "+" is a space, %XX a byte, the bytes UTF-8. Pairs without "=" get an empty value.
QList<QPair<QString, QString>> decode(QByteArrayView encoded);

} // namespace WebApiForm
