#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// A user's picture out of the bytes the content host served. The host serves PNG and JPEG:
// no other decoder (vector drawings, animations, icons, bitmaps) is given outside bytes.
class UserPictureDecoder
{
public:
    static constexpr int MAX_DECODED_SIDE = 4096;
    // Pictures are shown small; keep no more pixels than a large row needs.
    static constexpr int KEPT_SIDE = 256;

    // Null, with the reason, when the bytes are no PNG or JPEG picture within the limits.
    static QImage decode(const QByteArray& bytes, QString* error);
};
