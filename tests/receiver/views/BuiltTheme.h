#pragma once

#include "receiver/theme/AtlasImageProvider.h"
#include "receiver/theme/TessavoMobileTheme.h"
#include "shared/theme/ThemeStyles.h"

#include <QQmlEngine>

// The product's theme as this build drew it, for screen tests and their screenshots: load it
// once, then attach it to each engine that shows a screen.
class BuiltTheme
{
public:
    bool load(QString* error)
    {
        return _theme.load({QStringLiteral(TESSAVO_THEME_DIR), 1.0, false, {}}, error);
    }
    // The engine takes the provider; the styles answer every engine.
    void attach(QQmlEngine& engine)
    {
        engine.addImageProvider(QStringLiteral("atlas"), new AtlasImageProvider(_theme));
        ThemeStyles::instance()->install(&_theme);
    }
    const TessavoMobileTheme& theme() const { return _theme; }

private:
    TessavoMobileTheme _theme;
};
