#pragma once

#include <QList>
#include <QPair>
#include <QString>

// Adds Vorbis comments ("KEY=value") to a finished FLAC file in place: the comment block grows
// into the padding block that follows it, so no audio moves. False, with the reason, when the
// file has no comment block followed by padding, or the padding is too small.
class FlacComments
{
public:
    using Tags = QList<QPair<QString, QString>>;

    FlacComments() = delete;

    static bool add(int fd, const Tags& tags, QString* error);
};
