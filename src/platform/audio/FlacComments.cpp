/*
 * Walks the metadata blocks of an open FLAC file to a comment block with padding directly behind
 * it, builds the longer comment block in memory and writes it over both with a single write. All
 * checks come before that write, so a file refused by them is left untouched. Reads and writes
 * give their own positions, so the descriptor's file offset neither matters nor moves.
 */
#include "FlacComments.h"

#include <QByteArray>

#include <unistd.h>

namespace {

constexpr int TYPE_PADDING = 1;
constexpr int TYPE_VORBIS_COMMENT = 4;
// A file's blocks before the audio: the stream information, the comments, the padding.
constexpr int MAX_BLOCKS = 16;

quint32 bigEndian24(const char* bytes)
{
    return (quint32(quint8(bytes[0])) << 16) | (quint32(quint8(bytes[1])) << 8) |
           quint32(quint8(bytes[2]));
}

// Lengths and counts inside a comment block are little-endian, unlike the block headers. The
// caller makes sure that four bytes are there.
quint32 littleEndian32(const QByteArray& data, qsizetype at)
{
    quint32 value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | quint8(data[at + i]);
    return value;
}

void appendLittleEndian32(QByteArray& data, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        data.append(char((value >> (8 * i)) & 0xff));
}

// The top bit of the first byte marks the last block; the length leaves out these four header
// bytes.
QByteArray header(bool last, int type, quint32 length)
{
    QByteArray bytes(4, '\0');
    bytes[0] = char((last ? 0x80 : 0) | type);
    bytes[1] = char((length >> 16) & 0xff);
    bytes[2] = char((length >> 8) & 0xff);
    bytes[3] = char(length & 0xff);
    return bytes;
}

bool readAt(int fd, qint64 at, QByteArray& into, qint64 size)
{
    // A short read counts as failure, so running into the end of the file ends the walk.
    into.resize(size);
    return ::pread(fd, into.data(), size_t(size), off_t(at)) == ssize_t(size);
}

} // namespace

bool FlacComments::add(int fd, const Tags& tags, QString* error)
{
    QByteArray bytes;
    if (!readAt(fd, 0, bytes, 4) || bytes != "fLaC") {
        *error = QStringLiteral("not a FLAC file");
        return false;
    }
    qint64 at = 4;
    qint64 commentAt = -1;
    quint32 commentLength = 0;
    for (int block = 0; block < MAX_BLOCKS; ++block) {
        if (!readAt(fd, at, bytes, 4))
            break;
        const bool last = quint8(bytes[0]) & 0x80;
        const int type = quint8(bytes[0]) & 0x7f;
        const quint32 length = bigEndian24(bytes.constData() + 1);
        if (type == TYPE_VORBIS_COMMENT) {
            commentAt = at;
            commentLength = length;
        } else if (type == TYPE_PADDING && commentAt >= 0 &&
                   commentAt + 4 + qint64(commentLength) == at) {
            QByteArray comment;
            if (!readAt(fd, commentAt + 4, comment, commentLength) || comment.size() < 8) {
                *error = QStringLiteral("damaged comment block");
                return false;
            }
            const quint32 vendor = littleEndian32(comment, 0);
            // Compared in 64 bits, so a huge vendor length cannot wrap around and pass. The 8
            // covers the vendor length and the entry count.
            if (qint64(vendor) + 8 > comment.size()) {
                *error = QStringLiteral("damaged comment block");
                return false;
            }
            const quint32 count = littleEndian32(comment, 4 + vendor);
            QByteArray grown = comment.left(4 + vendor);
            appendLittleEndian32(grown, count + quint32(tags.size()));
            // Existing entries stay as they are; a tag whose key is already there becomes a second
            // entry.
            grown += comment.mid(8 + vendor);
            for (const auto& [key, value] : tags) {
                const QByteArray entry = (key + u'=' + value).toUtf8();
                appendLittleEndian32(grown, quint32(entry.size()));
                grown += entry;
            }
            // One tag "A=b" adds 4 + 3 = 7 bytes: a 100-byte comment before 1000 bytes of padding
            // becomes 107 and 993, still 1108 with both headers. Growth equal to the padding
            // leaves an empty padding block.
            const qint64 growth = grown.size() - comment.size();
            if (growth > qint64(length)) {
                *error = QStringLiteral("no room for the comments");
                return false;
            }
            // The comment block, then what is left of the padding, in the same bytes.
            QByteArray rewritten = header(false, TYPE_VORBIS_COMMENT, quint32(grown.size())) +
                                   grown +
                                   header(last, TYPE_PADDING, quint32(qint64(length) - growth));
            if (::pwrite(fd, rewritten.constData(), size_t(rewritten.size()), off_t(commentAt)) !=
                ssize_t(rewritten.size())) {
                *error = QStringLiteral("cannot write the comments");
                return false;
            }
            return true;
        }
        if (last)
            break;
        at += 4 + qint64(length);
    }
    *error = QStringLiteral("no comment block with padding after it");
    return false;
}
