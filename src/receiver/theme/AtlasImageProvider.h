#pragma once

#include <QQuickImageProvider>

class TessavoMobileTheme;

// Serves the theme's textures to QML: image://atlas/NAME, tinted with ?tint=AARRGGBB (the
// texture's shades multiplied by the colour, its alpha kept).
class AtlasImageProvider final : public QQuickImageProvider
{
public:
    explicit AtlasImageProvider(const TessavoMobileTheme& theme);

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

    static QImage tinted(const QImage& image, const QColor& tint);

private:
    const TessavoMobileTheme& _theme;
};
