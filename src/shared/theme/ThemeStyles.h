#pragma once

#include "IThemeStyles.h"

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The installed theme as QML sees it: `Theme.style("label", styleName)`. Bindings that read
// `Theme.revision` follow a theme installed or changed later.
class ThemeStyles : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Theme)
    QML_SINGLETON
    Q_PROPERTY(int revision READ revision NOTIFY changed)

public:
    static ThemeStyles* instance();
    static ThemeStyles* create(QQmlEngine*, QJSEngine*);

    // The theme answers from now on; null goes back to the controls' defaults.
    void install(const IThemeStyles* theme);
    int revision() const { return _revision; }

    Q_INVOKABLE QVariantMap style(const QString& kind, const QString& styleName) const;
    Q_INVOKABLE QColor color(const QString& role) const;
    // The image provider's address of an atlas texture, tinted when a tint is given.
    Q_INVOKABLE QUrl texture(const QString& name, const QColor& tint = {}) const;

signals:
    void changed();

private:
    ThemeStyles() = default;
    const IThemeStyles* _theme = nullptr;
    int _revision = 0;
};
