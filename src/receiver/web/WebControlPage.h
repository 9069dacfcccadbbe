#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The control page's files, built into the program: the page, its style sheet and script and
// the default user picture, and the page that explains a refusal.
class WebControlPage
{
public:
    struct File
    {
        QByteArray body;
        QByteArray contentType;
    };

    // The file a path names ("/" is the page); none for any other path.
    static std::optional<File> file(const QString& path);
    // The refusal page with the reason, escaped.
    static QByteArray refused(const QString& reason);
    // Headers every answer carries: nothing cached, framed or sniffed, no address (and so no
    // key) passed on to another site.
    static QList<std::pair<QByteArray, QByteArray>> securityHeaders();
};
