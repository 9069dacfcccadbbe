#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

class ContentFetcher;

// The field users' pictures from the content-delivery host, fetched once per file name and
// kept for the rows that show them. A picture that cannot be had (missing, not an image, too
// large to read or to decode) is remembered as none, so rows show the default picture and a
// scrolling list does not ask again. Only PNG and JPEG pictures are read.
class UserPictures : public QObject
{
    Q_OBJECT
public:
    // contentBase: the host's origin (the "contentBase" setting); the fetcher is not owned.
    UserPictures(QUrl contentBase, ContentFetcher& fetcher, QObject* parent = nullptr);

    // The address of a user's picture: the content base, "/", the record's file name (which
    // may name folders); invalid for a name that would leave the content base.
    QUrl address(const QString& fileName) const;

    // The picture when it is here; a null image while it loads or when there is none. The
    // first call for a name starts the fetch; pictureChanged tells when it is settled.
    QImage picture(const QString& fileName);
    bool isSettled(const QString& fileName) const { return _settled.contains(fileName); }

signals:
    void pictureChanged(const QString& fileName);

private:
    QUrl _contentBase;
    ContentFetcher& _fetcher;
    QHash<QString, QImage> _settled;
    QSet<QString> _loading;
};
