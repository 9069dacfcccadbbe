#pragma once

#include "StyleNameList.h"

#include <QString>

// The style names that screens put on single controls and the theme styles.
class StyleNames
{
public:
#define TESSAVO_STYLE_CONSTANT(constant, text)                                                     \
    static inline const QString constant = QStringLiteral(text);
    TESSAVO_STYLE_NAMES(TESSAVO_STYLE_CONSTANT)
#undef TESSAVO_STYLE_CONSTANT

    StyleNames() = delete;
};
