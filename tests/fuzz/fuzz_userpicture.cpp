// Reads a user's picture as the content host served it. Whatever it gives is within the
// size kept for rows; whatever it refuses says why.
#include "receiver/controls/UserPictureDecoder.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QString error;
    const QImage image = UserPictureDecoder::decode(bytes, &error);
    if (image.isNull() == error.isEmpty())
        abort();
    if (image.width() > UserPictureDecoder::KEPT_SIDE ||
        image.height() > UserPictureDecoder::KEPT_SIDE)
        abort();
    return 0;
}
