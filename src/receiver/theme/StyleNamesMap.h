#pragma once

#include <QQmlPropertyMap>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// StyleNames and SharedStyleNames for QML: StyleNames.LABEL_BOLD is "labelBold".
class StyleNamesMap final : public QQmlPropertyMap
{
    Q_OBJECT
    QML_NAMED_ELEMENT(StyleNames)
    QML_SINGLETON

public:
    explicit StyleNamesMap(QObject* parent = nullptr);
    static StyleNamesMap* create(QQmlEngine*, QJSEngine*);
};
