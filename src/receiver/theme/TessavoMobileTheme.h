#pragma once

#include "TextureAtlas.h"
#include "ThemeAssets.h"

#include "shared/theme/IThemeStyles.h"

#include <QHash>
#include <QList>
#include <QString>

// The one theme of both modes: textures from the atlases, Roboto, the colour roles and a style
// for every style name. Loaded before the root screen; a missing or corrupt asset fails the
// load with the file's name.
class TessavoMobileTheme final : public IThemeStyles
{
public:
    static inline const QString FONT_NAME = QStringLiteral("Roboto");
    // The kit's base sizes times 1.5, its font sizes times 0.8.
    static constexpr double SIZE_FACTOR = 1.5;
    static constexpr int FONT_SMALL = 14; // 13.6, to whole pixels
    static constexpr int FONT_REGULAR = 16;
    static constexpr int FONT_LARGE = 20;
    static constexpr int FONT_EXTRA_LARGE = 24;

    struct Options
    {
        QString folder; // where the atlas files are
        double contentScaleFactor = 1.0;
        bool tablet = false;
        QString basePath; // of the kit's atlas, inside the folder
    };

    // Every texture the theme takes by name.
    static const QStringList& textureNames();

    bool load(const Options& options, QString* error);
    bool isComplete() const { return _complete; }
    double textureScale() const { return _textureScale; }
    QList<ThemeAssets::Atlas> loadedAtlases() const { return _queue; }

    // The texture at its atlas's scale; null when no atlas has it.
    QImage textureImage(const QString& name) const;

    QVariantMap style(const QString& kind, const QString& styleName) const override;
    // Every style name with a style of its own, of any kind.
    QStringList styledNames() const;
    QColor color(const QString& role) const override;

private:
    void buildStyles();
    void add(const QString& kind, const QString& styleName, const QVariantMap& style);

    QList<TextureAtlas> _atlases;
    QList<ThemeAssets::Atlas> _queue;
    QHash<QString, QVariantMap> _styles; // "kind/styleName"
    double _textureScale = 1.0;
    bool _complete = false;
};
