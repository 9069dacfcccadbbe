/*
 * Fills a property map with the style constants, each under its C++ identifier, then freezes it so
 * that no further names can be added.
 */
#include "StyleNamesMap.h"

#include "StyleNames.h"

#include "shared/theme/SharedStyleNames.h"

StyleNamesMap::StyleNamesMap(QObject* parent) : QQmlPropertyMap(this, parent)
{
#define TESSAVO_STYLE_ENTRY(constant, text) insert(QStringLiteral(#constant), StyleNames::constant);
    TESSAVO_STYLE_NAMES(TESSAVO_STYLE_ENTRY)
#undef TESSAVO_STYLE_ENTRY
    insert(QStringLiteral("BUTTON_EDIT_DARK"), SharedStyleNames::BUTTON_EDIT_DARK);
    freeze();
}

StyleNamesMap* StyleNamesMap::create(QQmlEngine*, QJSEngine*)
{
    return new StyleNamesMap();
}
