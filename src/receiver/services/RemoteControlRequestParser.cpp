#include "RemoteControlRequestParser.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

using namespace Qt::Literals::StringLiterals;

namespace {
QString describe(const QJsonParseError& error, qsizetype offsetShift)
{
    return u"%1 at offset %2"_s.arg(error.errorString()).arg(error.offset - offsetShift);
}

bool startsAsDocument(const QByteArray& utf8)
{
    const QByteArray trimmed = utf8.trimmed();
    return trimmed.startsWith('{') || trimmed.startsWith('[');
}
} // namespace

RemoteControlRequestParser::Result RemoteControlRequestParser::parse(const QByteArray& utf8)
{
    // The document parser takes only objects and arrays at the top, so every value is read
    // as the one element of an array around the text; any other count means the text was not
    // one value.
    QJsonParseError wrappedError;
    const QJsonDocument wrapped = QJsonDocument::fromJson('[' + utf8 + ']', &wrappedError);
    if (wrappedError.error == QJsonParseError::NoError && wrapped.array().size() == 1)
        return {wrapped.array().first(), {}};

    // An object or an array is described as the document parser sees it on its own.
    QJsonParseError ownError;
    QJsonDocument::fromJson(utf8, &ownError);
    if (ownError.error != QJsonParseError::NoError &&
        (startsAsDocument(utf8) || wrappedError.error == QJsonParseError::NoError))
        return {{}, describe(ownError, 0)};
    if (wrappedError.error != QJsonParseError::NoError)
        return {{}, describe(wrappedError, 1)};
    return {{}, u"the text is not one JSON value"_s};
}
