#pragma once

#include <QColor>

// The theme's colour roles.
namespace ThemeColors {
inline const QColor ACCENT_COLOR{0x1a, 0xa3, 0x9a};
inline const QColor DARK_ACCENT_COLOR{0x05, 0x6a, 0x57};
inline const QColor LIGHT_ACCENT_COLOR{0x9f, 0xdd, 0xd7};
inline const QColor HEADER_COLOR{0x14, 0x8c, 0x84};
inline const QColor BUTTON_DOWN_COLOR{0xdd, 0xdd, 0xdd};
inline const QColor DARK_TEXT_COLOR{0x33, 0x33, 0x33};
inline const QColor LIGHT_TEXT_COLOR{0xff, 0xff, 0xff};
inline const QColor DISABLED_TEXT_COLOR{0x9a, 0x9a, 0x9a};
// The default user picture: light, yet visible on the white name boxes.
inline const QColor USER_ICON_COLOR{0xbd, 0xbd, 0xbd};
inline const QColor VERY_LIGHT_GREY{0xf2, 0xf2, 0xf2};
inline const QColor ALERT_BACKGROUND_COLOR{0xfa, 0xfa, 0xfa};
inline const QColor ALERT_HEADER_COLOR{0x14, 0x8c, 0x84};
// The delay of a live connection: minimal, moderate, severe (the red also marks lost audio).
inline const QColor DELAY_GREEN{0x22, 0xaa, 0x22};
inline const QColor DELAY_ORANGE{0xc7, 0x6d, 0x0c};
inline const QColor DELAY_RED{0xbb, 0x22, 0x22};
// The incoming meter's background while it shows an error.
inline const QColor METER_ERROR{0xff, 0xcc, 0xcc};
} // namespace ThemeColors
