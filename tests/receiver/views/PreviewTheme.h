/*
 * Answers style and colour lookups with fixed values chosen by kind, style name or role, and keeps
 * no state between calls. For list items and meters the special style name is tested ahead of the
 * general case, so the order of the checks in style() matters.
 */
#pragma once

#include "shared/theme/IThemeStyles.h"

// A stand-in for the product theme in screen tests and their screenshots: plain colours for
// the style names the home screen uses, no textures.
class PreviewTheme final : public IThemeStyles
{
public:
    QVariantMap style(const QString& kind, const QString& styleName) const override
    {
        if (kind == QLatin1String("listItem")) {
            // QColor ignores the alpha byte of such a number, so these six-digit values come out
            // opaque.
            if (styleName == QLatin1String("channelSlotActive"))
                return {{QStringLiteral("backgroundColor"), QColor(0xd7f2ef)},
                        {QStringLiteral("selectedColor"), QColor(0xd7f2ef)}};
            // Other list item names, the empty one included, get the neutral greys.
            return {{QStringLiteral("backgroundColor"), QColor(0xf4f4f4)},
                    {QStringLiteral("selectedColor"), QColor(0xe6e6e6)}};
        }
        if (kind == QLatin1String("textInput"))
            return {{QStringLiteral("backgroundColor"), QColor(0xeeeeee)}};
        // Must stay ahead of the plain meter check, which would match this style too and hide the
        // error colour.
        if (kind == QLatin1String("meter") && styleName == QLatin1String("vuMeterError"))
            return {{QStringLiteral("backgroundColor"), QColor(0xffcccc)}};
        if (kind == QLatin1String("meter"))
            return {{QStringLiteral("backgroundColor"), QColor(0xfbf8ee)}};
        // The style name is ignored here: toggle and plain buttons share the same four colours.
        if (kind == QLatin1String("toggleButton") || kind == QLatin1String("button"))
            return {{QStringLiteral("color"), QColor(0x1aa39a)},
                    {QStringLiteral("backgroundColor"), QColor(0xffffff)},
                    {QStringLiteral("selectedColor"), QColor(0xb6e5e1)},
                    {QStringLiteral("downColor"), QColor(0xdddddd)}};
        if (kind == QLatin1String("label") && styleName == QLatin1String("labelGreen"))
            return {{QStringLiteral("color"), QColor(0x2e8b3a)}};
        if (kind == QLatin1String("label") && styleName == QLatin1String("labelOrange"))
            return {{QStringLiteral("color"), QColor(0xd9822b)}};
        if (kind == QLatin1String("label") && styleName == QLatin1String("labelRed"))
            return {{QStringLiteral("color"), QColor(0xc0392b)}};
        // Unknown kinds and labels with other names get an empty map.
        return {};
    }
    QColor color(const QString& role) const override
    {
        if (role == QLatin1String("header"))
            return QColor(0x1aa39a);
        if (role == QLatin1String("accent"))
            return QColor(0xc0392b);
        if (role == QLatin1String("lightAccent"))
            return QColor(0xe3f4f2);
        // An unknown role still gives a valid colour.
        return Qt::white;
    }
};
