/*
 * Supplies the control page from files built into the program as Qt resources. A requested path is
 * looked up in a fixed table and never becomes part of a file name, so only the listed files can
 * be asked for. A refusal page is made from a template.
 */
#include "WebControlPage.h"

#include <QFile>
#include <QList>

using namespace Qt::Literals::StringLiterals;

namespace {

// Gives empty bytes when the resource cannot be opened, so callers cannot tell that from an empty
// file.
QByteArray read(const QString& name)
{
    QFile file(u":/web/"_s + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace

std::optional<WebControlPage::File> WebControlPage::file(const QString& path)
{
    struct Entry
    {
        QString path;
        QString name;
        QByteArray type;
    };
    static const QList<Entry> entries{
        {u"/"_s, u"index.html"_s, "text/html; charset=utf-8"},
        {u"/control.css"_s, u"control.css"_s, "text/css; charset=utf-8"},
        {u"/control.js"_s, u"control.js"_s, "text/javascript; charset=utf-8"},
        {u"/user.svg"_s, u"user.svg"_s, "image/svg+xml"},
    };
    for (const Entry& entry : entries) {
        // The match is exact: "/" gives the page, "/index.html" gives nothing.
        if (entry.path == path)
            return File{read(entry.name), entry.type};
    }
    return std::nullopt;
}

QByteArray WebControlPage::refused(const QString& reason)
{
    QByteArray page = read(u"refused.html"_s);
    // The reason is escaped first, so markup in it shows as text.
    page.replace("{{reason}}", reason.toHtmlEscaped().toUtf8());
    return page;
}

QList<std::pair<QByteArray, QByteArray>> WebControlPage::securityHeaders()
{
    // Scripts and styles load from the page's own origin only, so inline ones in the HTML would
    // not run; pictures may come from any web host.
    return {{"Cache-Control", "no-store"},
            {"X-Content-Type-Options", "nosniff"},
            {"X-Frame-Options", "DENY"},
            {"Referrer-Policy", "no-referrer"},
            {"Content-Security-Policy",
             "default-src 'self'; img-src 'self' http: https: data:; connect-src 'self'; "
             "style-src 'self'; script-src 'self'; frame-ancestors 'none'; base-uri 'none'; "
             "form-action 'none'"}};
}
