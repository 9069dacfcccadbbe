/*
 * Turns a file name into an encoded URL, fetches it and keeps the decoded image for picture() to
 * return. A name goes from unknown to _loading to _settled, and picture() looks in both containers
 * before it calls the fetcher, so a name has at most one fetch. A failed fetch settles as a null
 * image by the same path as a good one.
 */
#include "UserPictures.h"

#include "UserPictureDecoder.h"

#include "platform/net/ContentFetcher.h"

#include <QLoggingCategory>
#include <QPointer>

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcPictures, "tessavo.pictures")

UserPictures::UserPictures(QUrl contentBase, ContentFetcher& fetcher, QObject* parent)
    : QObject(parent), _contentBase(std::move(contentBase)), _fetcher(fetcher)
{
}

QUrl UserPictures::address(const QString& fileName) const
{
    QString base = _contentBase.toString();
    while (base.endsWith(u'/'))
        base.chop(1);
    // The name may hold folders; each part is encoded, and none may climb out of the host's
    // content.
    QStringList parts;
    // Splitting before encoding keeps the folder slashes, and empty parts are dropped: "/a//b
    // c.png" ends up as "a/b%20c.png" below the base.
    for (const QString& part : fileName.split(u'/', Qt::SkipEmptyParts)) {
        if (part == u"."_s || part == u".."_s)
            return {};
        parts << QString::fromUtf8(QUrl::toPercentEncoding(part));
    }
    if (parts.isEmpty())
        return {};
    return QUrl(base + u'/' + parts.join(u'/'));
}

QImage UserPictures::picture(const QString& fileName)
{
    if (fileName.isEmpty())
        return {};
    if (auto found = _settled.constFind(fileName); found != _settled.cend())
        return *found;
    if (_loading.contains(fileName))
        return {};
    _loading.insert(fileName);
    const QUrl url = address(fileName);
    if (!url.isValid()) {
        qCDebug(lcPictures).noquote() << "no picture for the name" << fileName;
        _settled.insert(fileName, {});
        return {};
    }
    // The fetch may outlive the pictures (the screen went away): then it is dropped.
    _fetcher.get(url, [self = QPointer<UserPictures>(this), fileName, url](const QByteArray& body,
                                                                           const QString& error) {
        if (!self)
            return;
        QString reason = error;
        QImage image = reason.isEmpty() ? UserPictureDecoder::decode(body, &reason) : QImage();
        if (image.isNull())
            qCDebug(lcPictures).noquote()
                << "no picture from" << url.toString(QUrl::RemoveQuery) << "-" << reason;
        // Both containers are updated before the signal, so a handler that calls picture() again
        // gets the settled result and not the null image of a running fetch.
        self->_loading.remove(fileName);
        self->_settled.insert(fileName, image);
        emit self->pictureChanged(fileName);
    });
    return {};
}
