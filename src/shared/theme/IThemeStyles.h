#pragma once

#include <QColor>
#include <QString>
#include <QVariantMap>

// What a theme answers about looks. Kinds: "label", "button", "toggleButton", "textInput",
// "checkBox", "image", "background", "list", "listItem", "header", "alert", "meter".
// A style is a map of optional keys; a missing key means the control's own default:
//   fontFamily (text), fontPixelSize (number), bold (bool), color, disabledColor,
//   selectedColor (colours), horizontalAlignment ("left", "center", "right"),
//   background, backgroundDown, backgroundSelected, backgroundDisabled (texture names),
//   backgroundColor, downColor, selectedColor, disabledTint (colours tinting a texture),
//   border (list of four numbers: left, top, right, bottom nine-slice margins),
//   icon (texture name), iconColor, iconDownColor, iconSelectedColor, iconDisabledColor,
//   minimumTouchWidth (bool), padding (number), width, height (numbers),
//   labelStyle (the style name of an inner label).
class IThemeStyles
{
public:
    virtual ~IThemeStyles() = default;

    virtual QVariantMap style(const QString& kind, const QString& styleName) const = 0;
    // Colour roles, e.g. "accent", "darkAccent", "lightAccent", "header", "buttonDown",
    // "text", "lightText", "disabledText", "background", "alertBackground", "alertHeader".
    virtual QColor color(const QString& role) const = 0;
};
