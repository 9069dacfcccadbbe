/*
 * Passes QML's style and colour lookups to the installed theme, and gives empty results while
 * there is none. The theme is held as a plain pointer and not owned, so it must stay alive while
 * installed.
 */
#include "ThemeStyles.h"

#include <QJSEngine>

ThemeStyles* ThemeStyles::instance()
{
    static ThemeStyles* styles = new ThemeStyles;
    return styles;
}

ThemeStyles* ThemeStyles::create(QQmlEngine*, QJSEngine*)
{
    ThemeStyles* styles = instance();
    // Keeps the QML engine from deleting the instance that C++ code shares.
    QJSEngine::setObjectOwnership(styles, QJSEngine::CppOwnership);
    return styles;
}

void ThemeStyles::install(const IThemeStyles* theme)
{
    _theme = theme;
    // Raised before the signal, so bindings that re-evaluate read the new number.
    ++_revision;
    emit changed();
}

QVariantMap ThemeStyles::style(const QString& kind, const QString& styleName) const
{
    return _theme ? _theme->style(kind, styleName) : QVariantMap{};
}

QColor ThemeStyles::color(const QString& role) const
{
    return _theme ? _theme->color(role) : QColor{};
}

QUrl ThemeStyles::texture(const QString& name, const QColor& tint) const
{
    if (name.isEmpty())
        return {};
    QUrl url(QStringLiteral("image://atlas/") + name);
    // Drops the leading "#", which would start a URL fragment: "#ff3366cc" becomes
    // "tint=ff3366cc".
    if (tint.isValid())
        url.setQuery(QStringLiteral("tint=") + tint.name(QColor::HexArgb).mid(1));
    return url;
}
