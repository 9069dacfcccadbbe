#pragma once

#include "shared/theme/IThemeStyles.h"

#include <QString>

// Plain looks for the screens while the atlas theme is not installed: colours and fonts
// only, no textures.
class StartupTheme final : public IThemeStyles
{
public:
    // Nothing to read: always complete.
    bool load(QString* error);

    QVariantMap style(const QString& kind, const QString& styleName) const override;
    QColor color(const QString& role) const override;
};
