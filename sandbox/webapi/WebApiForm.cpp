/*
 * Splits form text at "&" and then at the first "=" before decoding, so an encoded %26 or %3D
 * stays inside its name or value.
 */
#include "WebApiForm.h"

#include <QByteArray>

namespace {

QString decodePart(QByteArrayView part)
{
    QByteArray bytes = part.toByteArray();
    // Must come before the percent decoding, or a %2B would turn into a space too.
    bytes.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(bytes));
}

} // namespace

QList<QPair<QString, QString>> WebApiForm::decode(QByteArrayView encoded)
{
    QList<QPair<QString, QString>> pairs;
    const QList<QByteArray> parts = encoded.toByteArray().split('&');
    for (const QByteArray& part : parts) {
        if (part.isEmpty())
            continue;
        const qsizetype eq = part.indexOf('=');
        if (eq < 0)
            pairs.append({decodePart(part), QString()});
        else
            pairs.append({decodePart(QByteArrayView(part).first(eq)),
                          decodePart(QByteArrayView(part).sliced(eq + 1))});
    }
    return pairs;
}
