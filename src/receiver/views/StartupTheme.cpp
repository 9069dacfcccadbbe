/*
 * Answers the theme's questions from a few fixed colours. Controls ask style() for a map of looks
 * by kind and style name, and color() for a single colour by role.
 */
#include "StartupTheme.h"

using namespace Qt::Literals::StringLiterals;

namespace {
const QColor ACCENT(0x1a, 0xa3, 0x9a);
const QColor DARK_ACCENT(0x05, 0x6a, 0x57);
const QColor TEXT(0x33, 0x33, 0x33);
} // namespace

// The error text is left untouched, as there is nothing that can fail.
bool StartupTheme::load(QString*)
{
    return true;
}

QVariantMap StartupTheme::style(const QString& kind, const QString& styleName) const
{
    if (kind == u"button"_s) {
        if (styleName == u"buttonDelete"_s)
            return {{u"color"_s, TEXT},
                    {u"backgroundColor"_s, QColor(Qt::transparent)},
                    {u"downColor"_s, QColor(0xdd, 0xdd, 0xdd)}};
        // The fallback for buttons: a style name other than buttonDelete, even an unknown one,
        // gets the accent look.
        return {{u"color"_s, QColor(Qt::white)},
                {u"backgroundColor"_s, ACCENT},
                {u"downColor"_s, DARK_ACCENT},
                {u"disabledColor"_s, QColor(0xdd, 0xdd, 0xdd)}};
    }
    if (kind == u"textInput"_s)
        return {{u"backgroundColor"_s, QColor(Qt::white)},
                {u"downColor"_s, QColor(0xf8, 0xff, 0xfe)},
                {u"selectedColor"_s, QColor(0xff, 0xcc, 0xcc)}};
    if (kind == u"label"_s && styleName == u"labelBoldLight"_s)
        return {{u"color"_s, QColor(Qt::white)}, {u"bold"_s, true}, {u"fontPixelSize"_s, 18}};
    // An empty map means no look of its own for this kind and style.
    return {};
}

QColor StartupTheme::color(const QString& role) const
{
    if (role == u"accent"_s || role == u"header"_s || role == u"highlight"_s ||
        role == u"alertHeader"_s)
        return ACCENT;
    if (role == u"darkAccent"_s)
        return DARK_ACCENT;
    if (role == u"text"_s)
        return TEXT;
    if (role == u"background"_s)
        return QColor(0xf2, 0xf2, 0xf2);
    if (role == u"alertBackground"_s)
        return QColor(Qt::white);
    // An unknown role gives an invalid QColor, which callers can tell by isValid().
    return {};
}
