/*
 * Loads the texture atlases and fonts, then describes the look of the controls as property maps
 * filed under "kind/styleName". load() has to succeed first: it reads the atlases, checks that the
 * required textures are there, registers the fonts and builds the styles, in that order. After
 * that, style(), color() and textureImage() only look things up. A style refers to textures and to
 * other styles by name, so whoever draws a control resolves those names with further lookups.
 */
#include "TessavoMobileTheme.h"

#include "StyleNames.h"
#include "ThemeColors.h"

#include <QDir>
#include <QFontDatabase>

using namespace Qt::Literals::StringLiterals;
using namespace ThemeColors;

namespace {
// Kinds form the first half of a style's key, so one style name can be filed under two kinds
// without a clash: "button/" and "toggleButton/" are separate defaults.
const QString LABEL = u"label"_s;
const QString BUTTON = u"button"_s;
const QString TOGGLE = u"toggleButton"_s;
const QString IMAGE = u"image"_s;
const QString BACKGROUND = u"background"_s;
const QString LIST = u"list"_s;
const QString LIST_ITEM = u"listItem"_s;
const QString TEXT_INPUT = u"textInput"_s;
const QString METER = u"meter"_s;
const QString DEFAULT; // a kind's default look

// A list of QVariant rather than of int, because it is stored in a QVariantMap and reaches QML as
// a plain array.
const QList<QVariant> NINE_SLICE{6, 6, 6, 6};

// The base of most styles that show text. Both colours are required; a style whose text must not
// change when disabled passes the same colour twice.
QVariantMap text(int size, bool bold, const QColor& color, const QColor& disabled)
{
    return {{u"fontFamily"_s, TessavoMobileTheme::FONT_NAME},
            {u"fontPixelSize"_s, size},
            {u"bold"_s, bold},
            {u"color"_s, color},
            {u"disabledColor"_s, disabled}};
}

// Layers more over map, and on a shared key the value from more wins. The map is taken by value,
// so a base such as the plain tab or text input can be extended several times without being
// altered.
QVariantMap with(QVariantMap map, const QVariantMap& more)
{
    for (auto it = more.cbegin(); it != more.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

// An icon-only button: grey while pressed, accent while selected, no label.
QVariantMap iconButton(const QString& icon, const QColor& color, bool minimumTouchWidth = true)
{
    // Without the minimum touch width the button is 32 wide instead of 44; the height stays 44
    // either way. No background texture is named, only a transparent colour, so a caller who wants
    // a skin has to add it through with().
    return {{u"icon"_s, icon},
            {u"iconColor"_s, color},
            {u"iconDownColor"_s, DISABLED_TEXT_COLOR},
            {u"iconSelectedColor"_s, ACCENT_COLOR},
            {u"iconDisabledColor"_s, DISABLED_TEXT_COLOR},
            {u"backgroundColor"_s, QColor(Qt::transparent)},
            {u"minimumTouchWidth"_s, minimumTouchWidth},
            {u"width"_s, minimumTouchWidth ? 44 : 32},
            {u"height"_s, 44}};
}
} // namespace

// The textures that load() insists on. A style that names a texture not listed here still loads,
// and the gap shows up only later, as a null image from textureImage(), so extend this list
// together with buildStyles().
const QStringList& TessavoMobileTheme::textureNames()
{
    static const QStringList names{u"Button"_s,
                                   u"CalloutBackground"_s,
                                   u"ConnectionHighlightSkin"_s,
                                   u"ConnectionTextBackgroundHighlightSkin"_s,
                                   u"CheckSelected"_s,
                                   u"CheckUnselected"_s,
                                   u"ExclamationPoint"_s,
                                   u"Microphone"_s,
                                   u"VUMeter"_s,
                                   u"RoundButtonLocked"_s,
                                   u"RoundButtonUnlocked"_s,
                                   u"TabBarCenter"_s,
                                   u"TabBarCenterSelected"_s,
                                   u"TabBarLeft"_s,
                                   u"TabBarLeftSelected"_s,
                                   u"NavigationTabSkin32"_s,
                                   u"TextInput"_s,
                                   u"TextInputFocused"_s,
                                   u"TextInputError"_s,
                                   u"TXHighlightSkin"_s,
                                   u"AccountIcon"_s,
                                   u"AddIcon"_s,
                                   u"BackIcon"_s,
                                   u"DeleteIcon"_s,
                                   u"DropdownIcon"_s,
                                   u"EditIcon"_s,
                                   u"EllipsisIcon"_s,
                                   u"KeyboardIcon"_s,
                                   u"LiveIcon"_s,
                                   u"PlaylistIcon"_s,
                                   u"PlayRecordingIcon"_s,
                                   u"RecordIcon"_s,
                                   u"ScriptsIcon"_s,
                                   u"SearchIcon"_s,
                                   u"PublishIcon"_s,
                                   u"UnpublishIcon"_s,
                                   u"UserIcon"_s};
    return names;
}

// Returns false at the first problem. The error pointer must not be null, since the texture and
// font checks write through it directly. A failed call leaves _complete false, while atlases read
// before the failure stay in _atlases.
bool TessavoMobileTheme::load(const Options& options, QString* error)
{
    // Cleared before anything else, so that a reload that fails halfway does not still count as
    // complete from the previous run.
    _complete = false;
    _atlases.clear();
    _queue = ThemeAssets::queue(options.contentScaleFactor, options.tablet, options.basePath);
    const QDir folder(options.folder);
    for (const ThemeAssets::Atlas& entry : std::as_const(_queue)) {
        TextureAtlas atlas;
        if (!atlas.load(folder.filePath(entry.image), folder.filePath(entry.descriptor),
                        entry.scale, error))
            return false;
        _atlases.append(atlas);
    }
    _textureScale = ThemeAssets::receiverAtlas(options.contentScaleFactor, options.tablet).scale;
    // Needs the atlases loaded above, because textureImage() searches them. Checking here turns a
    // missing picture into a load error that names it, instead of a blank control later on.
    for (const QString& name : textureNames()) {
        if (textureImage(name).isNull()) {
            *error = u"no texture \"%1\" in the atlases of %2"_s.arg(name, folder.path());
            return false;
        }
    }
    for (const QString& face : {u":/fonts/Roboto-Light.ttf"_s, u":/fonts/Roboto-Regular.ttf"_s}) {
        // addApplicationFont returns -1 on failure. Qt would quietly substitute another font for
        // an unknown family, so the load stops here instead.
        if (QFontDatabase::addApplicationFont(face) < 0) {
            *error = u"%1: not a font"_s.arg(face);
            return false;
        }
    }
    buildStyles();
    _complete = true;
    return true;
}

// Searches the atlases in queue order and takes the first that has the name, so an earlier atlas
// hides a texture of the same name in a later one. A null image means that none has it; load() and
// the image provider both test for that.
QImage TessavoMobileTheme::textureImage(const QString& name) const
{
    for (const TextureAtlas& atlas : _atlases) {
        if (atlas.contains(name))
            return atlas.texture(name);
    }
    return {};
}

// Files the style under "kind/styleName"; adding the same pair again replaces the earlier map.
void TessavoMobileTheme::add(const QString& kind, const QString& styleName,
                             const QVariantMap& style)
{
    _styles.insert(kind + u'/' + styleName, style);
}

// Returns one whole map and merges nothing: a named style that leaves out a key does not inherit
// it from the default. An unknown name gets its kind's default, so style("meter", "other") gives
// the plain meter. A kind without a default, such as "image", gives an empty map.
QVariantMap TessavoMobileTheme::style(const QString& kind, const QString& styleName) const
{
    const auto found = _styles.constFind(kind + u'/' + styleName);
    if (found != _styles.cend())
        return *found;
    return _styles.value(kind + u'/' + DEFAULT);
}

// Collects the part after the slash in each key. Defaults have an empty name and are left out, and
// a name filed under several kinds is listed once.
QStringList TessavoMobileTheme::styledNames() const
{
    QStringList names;
    for (auto it = _styles.cbegin(); it != _styles.cend(); ++it) {
        const QString name = it.key().section(u'/', 1);
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
    }
    return names;
}

// Role names are what callers pass, so several may share a colour: "accent" and "highlight" are
// the same one. An unknown role gives an invalid QColor, which callers can detect with isValid().
QColor TessavoMobileTheme::color(const QString& role) const
{
    static const QHash<QString, QColor> roles{{u"accent"_s, ACCENT_COLOR},
                                              {u"darkAccent"_s, DARK_ACCENT_COLOR},
                                              {u"lightAccent"_s, LIGHT_ACCENT_COLOR},
                                              {u"header"_s, HEADER_COLOR},
                                              {u"buttonDown"_s, BUTTON_DOWN_COLOR},
                                              {u"text"_s, DARK_TEXT_COLOR},
                                              {u"lightText"_s, LIGHT_TEXT_COLOR},
                                              {u"disabledText"_s, DISABLED_TEXT_COLOR},
                                              {u"background"_s, QColor(Qt::white)},
                                              {u"veryLightGrey"_s, VERY_LIGHT_GREY},
                                              {u"highlight"_s, ACCENT_COLOR},
                                              {u"alertBackground"_s, ALERT_BACKGROUND_COLOR},
                                              {u"alertHeader"_s, ALERT_HEADER_COLOR},
                                              {u"delayGreen"_s, DELAY_GREEN},
                                              {u"delayOrange"_s, DELAY_ORANGE},
                                              {u"delayRed"_s, DELAY_RED},
                                              {u"meterError"_s, METER_ERROR}};
    return roles.value(role);
}

// Builds the whole table anew. Styles refer to each other by name and are resolved only on lookup,
// so the order of the add() calls does not matter, but the referenced name must exist under the
// kind it is looked up in.
void TessavoMobileTheme::buildStyles()
{
    _styles.clear();
    const QColor white(Qt::white);

    // Labels: each label style and its text style of the same name plus "TextRenderer".
    const QList<std::pair<QString, QVariantMap>> labels{
        {DEFAULT, text(FONT_REGULAR, false, DARK_TEXT_COLOR, DISABLED_TEXT_COLOR)},
        {StyleNames::LABEL_BOLD, text(FONT_REGULAR, true, DARK_TEXT_COLOR, DISABLED_TEXT_COLOR)},
        {StyleNames::LABEL_BOLD_DETAIL,
         text(FONT_SMALL, true, DARK_TEXT_COLOR, DISABLED_TEXT_COLOR)},
        {StyleNames::LABEL_BOLD_HEADING, text(FONT_LARGE, true, DARK_TEXT_COLOR, DARK_TEXT_COLOR)},
        {StyleNames::LABEL_BOLD_HEADING_LIGHT, text(FONT_LARGE, true, white, white)},
        {StyleNames::LABEL_BOLD_CENTER,
         with(text(FONT_REGULAR, true, DARK_TEXT_COLOR, DISABLED_TEXT_COLOR),
              {{u"horizontalAlignment"_s, u"center"_s}})},
        {StyleNames::LABEL_BOLD_LIGHT, text(FONT_REGULAR, true, white, white)},
        {StyleNames::LABEL_DARK, text(FONT_REGULAR, false, DARK_TEXT_COLOR, DISABLED_TEXT_COLOR)},
        {StyleNames::LABEL_GREEN, text(FONT_REGULAR, false, DELAY_GREEN, DELAY_GREEN)},
        {StyleNames::LABEL_ORANGE, text(FONT_REGULAR, false, DELAY_ORANGE, DELAY_ORANGE)},
        {StyleNames::LABEL_RED, text(FONT_REGULAR, false, DELAY_RED, DELAY_RED)},
    };
    // The name with the suffix must equal the matching constant's text: "labelBoldHeading" becomes
    // "labelBoldHeadingTextRenderer", which the transmit toggle uses as its labelStyle. The
    // default has an empty name and gets no twin, since a bare "TextRenderer" is not a style.
    for (const auto& [name, style] : labels) {
        add(LABEL, name, style);
        if (!name.isEmpty())
            add(LABEL, name + u"TextRenderer"_s, style);
    }
    // Added outside the loop because this label and the left-aligned one have no "TextRenderer"
    // constant. It also carries a background texture, a light grey (244 in each channel) and
    // padding, which the labels in the loop do not.
    add(LABEL, StyleNames::LABEL_STATUS,
        with(text(FONT_SMALL, false, DARK_TEXT_COLOR, DISABLED_TEXT_COLOR),
             {{u"horizontalAlignment"_s, u"left"_s},
              {u"background"_s, u"NavigationTabSkin32"_s},
              {u"backgroundColor"_s, QColor(0xf4, 0xf4, 0xf4)},
              {u"padding"_s, 4}}));
    add(LABEL, StyleNames::LABEL_LEFT_ALIGNED,
        with(text(FONT_REGULAR, false, DARK_TEXT_COLOR, DISABLED_TEXT_COLOR),
             {{u"horizontalAlignment"_s, u"left"_s}}));
    // Filed as a label because the navigation tabs name it as their labelStyle. Its selectedColor
    // is the same accent that those tabs give their selected icon, so text and icon change
    // together.
    add(LABEL, StyleNames::TAB_NAVIGATION_LABEL,
        with(text(FONT_REGULAR, true, DARK_TEXT_COLOR, DISABLED_TEXT_COLOR),
             {{u"selectedColor"_s, ACCENT_COLOR}}));
    // The constant is named after a button, but the style belongs under the label kind, because
    // the play toggle refers to it as a labelStyle. White when selected matches that toggle's
    // selected icon.
    add(LABEL, StyleNames::BUTTON_PLAY_RECORDING_TEXT_RENDERER,
        with(text(FONT_REGULAR, true, DARK_TEXT_COLOR, DISABLED_TEXT_COLOR),
             {{u"selectedColor"_s, white}}));
    add(LABEL, StyleNames::LIST_ITEM_TEXT_RENDERER,
        with(text(FONT_SMALL, false, DARK_TEXT_COLOR, DISABLED_TEXT_COLOR),
             {{u"selectedColor"_s, white}}));
    // This name and "header" below have no constant in the StyleNames table, so a caller has to
    // spell them exactly as here.
    add(LABEL, u"tooltip"_s,
        with(text(FONT_REGULAR, false, DARK_TEXT_COLOR, DISABLED_TEXT_COLOR),
             {{u"background"_s, u"TextInput"_s}}));
    add(LABEL, u"header"_s, text(FONT_LARGE, true, white, white));

    // Buttons: the accent "Button" skin, dark accent while pressed or selected.
    const QVariantMap plainButton = with(text(FONT_REGULAR, true, white, BUTTON_DOWN_COLOR),
                                         {{u"background"_s, u"Button"_s},
                                          {u"border"_s, NINE_SLICE},
                                          {u"backgroundColor"_s, ACCENT_COLOR},
                                          {u"downColor"_s, DARK_ACCENT_COLOR},
                                          {u"selectedColor"_s, DARK_ACCENT_COLOR},
                                          {u"disabledTint"_s, BUTTON_DOWN_COLOR},
                                          {u"padding"_s, 12},
                                          {u"height"_s, 44}});
    add(BUTTON, DEFAULT, plainButton);
    // Toggles share the button's map but need their own entry, since style() never looks in
    // another kind.
    add(TOGGLE, DEFAULT, plainButton);
    add(BUTTON, StyleNames::BUTTON_ACCOUNT, iconButton(u"AccountIcon"_s, white));
    add(BUTTON, StyleNames::BUTTON_ADD,
        with(iconButton(u"AddIcon"_s, white, false),
             {{u"iconDisabledColor"_s, DISABLED_TEXT_COLOR}}));
    add(BUTTON, StyleNames::BUTTON_DELETE, iconButton(u"DeleteIcon"_s, DARK_TEXT_COLOR));
    add(BUTTON, StyleNames::BUTTON_DELETE_LIGHT, iconButton(u"DeleteIcon"_s, white, false));
    add(BUTTON, StyleNames::BUTTON_EDIT, iconButton(u"EditIcon"_s, white, false));
    add(BUTTON, StyleNames::BUTTON_ELLIPSIS,
        with(iconButton(u"EllipsisIcon"_s, DARK_TEXT_COLOR, false), {{u"padding"_s, 2}}));
    add(BUTTON, StyleNames::BUTTON_ELLIPSIS_LIGHT,
        with(iconButton(u"EllipsisIcon"_s, white, false), {{u"padding"_s, 2}}));
    // The two lock buttons differ only in their icon, so one loop keeps the rest of their look the
    // same. They are built on text() rather than iconButton() because they carry a label, with the
    // icon above it.
    for (const auto& [name, icon] :
         {std::pair{StyleNames::BUTTON_LOCK_LOCKED, u"RoundButtonLocked"_s},
          std::pair{StyleNames::BUTTON_LOCK_UNLOCKED, u"RoundButtonUnlocked"_s}}) {
        add(BUTTON, name,
            with(text(FONT_REGULAR, false, DARK_TEXT_COLOR, DISABLED_TEXT_COLOR),
                 {{u"icon"_s, icon},
                  {u"iconColor"_s, ACCENT_COLOR},
                  {u"iconDownColor"_s, DARK_ACCENT_COLOR},
                  {u"iconPosition"_s, u"top"_s},
                  {u"backgroundColor"_s, QColor(Qt::transparent)}}));
    }
    add(BUTTON, StyleNames::BUTTON_PUBLISH, iconButton(u"PublishIcon"_s, DARK_TEXT_COLOR));
    add(BUTTON, StyleNames::BUTTON_UNPUBLISH, iconButton(u"UnpublishIcon"_s, DARK_TEXT_COLOR));
    // Active and inactive share the texture and the 64x64 size and differ in colours alone, so
    // switching between them does not move the layout.
    add(BUTTON, StyleNames::MICROPHONE_ACTIVE,
        {{u"background"_s, u"Microphone"_s},
         {u"border"_s, QList<QVariant>{0, 0, 0, 0}},
         {u"backgroundColor"_s, ACCENT_COLOR},
         {u"downColor"_s, DARK_ACCENT_COLOR},
         {u"width"_s, 64},
         {u"height"_s, 64}});
    add(BUTTON, StyleNames::MICROPHONE_INACTIVE,
        {{u"background"_s, u"Microphone"_s},
         {u"border"_s, QList<QVariant>{0, 0, 0, 0}},
         {u"backgroundColor"_s, BUTTON_DOWN_COLOR},
         {u"downColor"_s, DISABLED_TEXT_COLOR},
         {u"width"_s, 64},
         {u"height"_s, 64}});

    // Toggles.
    add(TOGGLE, StyleNames::BUTTON_TX,
        {{u"background"_s, u"TextInput"_s},
         {u"backgroundSelected"_s, u"TXHighlightSkin"_s},
         {u"border"_s, NINE_SLICE},
         {u"backgroundColor"_s, white},
         {u"disabledTint"_s, BUTTON_DOWN_COLOR},
         {u"labelStyle"_s, StyleNames::LABEL_BOLD_HEADING_TEXT_RENDERER},
         {u"color"_s, DARK_TEXT_COLOR},
         // Readable on the red "on" skin and on the grey of a disabled toggle.
         {u"selectedTextColor"_s, white},
         {u"disabledColor"_s, DISABLED_TEXT_COLOR}});
    // When selected, the background turns accent and both icon and label turn white. The label's
    // white comes from the style named in labelStyle, so a change to the selected background has
    // to be checked against that style too.
    add(TOGGLE, StyleNames::BUTTON_PLAY_RECORDING,
        with(text(FONT_REGULAR, true, DARK_TEXT_COLOR, DISABLED_TEXT_COLOR),
             {{u"background"_s, u"TabBarCenter"_s},
              {u"border"_s, NINE_SLICE},
              {u"selectedColor"_s, ACCENT_COLOR},
              {u"icon"_s, u"PlayRecordingIcon"_s},
              {u"iconColor"_s, DARK_TEXT_COLOR},
              {u"iconSelectedColor"_s, white},
              {u"labelStyle"_s, StyleNames::BUTTON_PLAY_RECORDING_TEXT_RENDERER}}));
    // The shared base for both end tabs. The right one adds a rotation of 180 to the left one's
    // skin, so the atlases need no separate right-hand texture.
    const QVariantMap tab = with(text(FONT_REGULAR, true, DARK_TEXT_COLOR, DISABLED_TEXT_COLOR),
                                 {{u"background"_s, u"TabBarLeft"_s},
                                  {u"backgroundSelected"_s, u"TabBarLeftSelected"_s},
                                  {u"border"_s, NINE_SLICE},
                                  {u"selectedColor"_s, ACCENT_COLOR}});
    add(TOGGLE, StyleNames::TAB_LEFT, tab);
    add(TOGGLE, StyleNames::TAB_RIGHT, with(tab, {{u"rotation"_s, 180}}));
    add(TOGGLE, StyleNames::TAB_NAVIGATION,
        {{u"background"_s, u"NavigationTabSkin32"_s},
         {u"border"_s, NINE_SLICE},
         {u"iconPosition"_s, u"top"_s},
         {u"iconColor"_s, DARK_TEXT_COLOR},
         {u"iconSelectedColor"_s, ACCENT_COLOR},
         {u"labelStyle"_s, StyleNames::TAB_NAVIGATION_LABEL}});
    // The tabs and icons lists are matched by position: "Live" with LiveIcon, "Manage" with
    // RecordIcon, and so on. Keep them equally long and in the same order when adding or moving a
    // tab.
    add(u"tabBar"_s, StyleNames::TAB_BAR_NAVIGATION,
        {{u"tabStyle"_s, StyleNames::TAB_NAVIGATION},
         {u"tabs"_s, QStringList{u"Live"_s, u"Manage"_s, u"Playlist"_s, u"Scripts"_s}},
         {u"icons"_s,
          QStringList{u"LiveIcon"_s, u"RecordIcon"_s, u"PlaylistIcon"_s, u"ScriptsIcon"_s}}});
    // The default bar sets only the styles of its first and last tabs, which carry the left and
    // right end skins.
    add(u"tabBar"_s, DEFAULT,
        {{u"firstTabStyle"_s, StyleNames::TAB_LEFT}, {u"lastTabStyle"_s, StyleNames::TAB_RIGHT}});

    // Images.
    add(IMAGE, StyleNames::ICON_KEYBOARD,
        {{u"icon"_s, u"KeyboardIcon"_s}, {u"iconColor"_s, DARK_TEXT_COLOR}});
    add(IMAGE, StyleNames::ICON_USER_LARGE,
        {{u"icon"_s, u"UserIcon"_s}, {u"iconColor"_s, USER_ICON_COLOR}});
    add(IMAGE, StyleNames::ICON_USER_LARGE_BRIGHT,
        {{u"icon"_s, u"UserIcon"_s}, {u"iconColor"_s, white}});
    // Unlike the other icons here, this one fixes its own size, 24x24.
    add(IMAGE, StyleNames::ICON_LOST_AUDIO,
        {{u"icon"_s, u"ExclamationPoint"_s},
         {u"iconColor"_s, DELAY_RED},
         {u"width"_s, 24},
         {u"height"_s, 24}});

    // Backgrounds of containers, lists and rows.
    add(BACKGROUND, StyleNames::LAYOUT_GROUP_ACTIVE_CONNECTION_NAME,
        {{u"background"_s, u"ConnectionTextBackgroundHighlightSkin"_s}, {u"border"_s, NINE_SLICE}});
    add(BACKGROUND, StyleNames::LAYOUT_GROUP_INACTIVE_CONNECTION_NAME,
        {{u"background"_s, u"TextInput"_s}, {u"border"_s, NINE_SLICE}});
    // A slot's map also names the styles of its parts: boxStyle is filed under the background kind
    // and closeButtonStyle under the button kind. The active slot below switches both, so the
    // highlighted box and the white delete icon come along with the slot's style name.
    add(BACKGROUND, StyleNames::CHANNEL_SLOT_INACTIVE,
        {{u"background"_s, u"TabBarCenter"_s},
         {u"border"_s, NINE_SLICE},
         {u"boxStyle"_s, StyleNames::LAYOUT_GROUP_INACTIVE_CONNECTION_NAME},
         {u"closeButtonStyle"_s, StyleNames::BUTTON_DELETE}});
    add(BACKGROUND, StyleNames::CHANNEL_SLOT_ACTIVE,
        {{u"background"_s, u"ConnectionHighlightSkin"_s},
         {u"border"_s, QList<QVariant>{2, 2, 2, 4}},
         {u"boxStyle"_s, StyleNames::LAYOUT_GROUP_ACTIVE_CONNECTION_NAME},
         {u"closeButtonStyle"_s, StyleNames::BUTTON_DELETE_LIGHT}});
    // An explicit empty default: a background name without a style of its own resolves to no skin
    // and no colour.
    add(BACKGROUND, DEFAULT, {});
    add(LIST, StyleNames::LIST_ACCOUNTS,
        {{u"background"_s, u"TabBarCenter"_s}, {u"border"_s, NINE_SLICE}});
    // Painted with a plain colour and no texture, unlike the accounts list, so it needs no border.
    add(LIST, StyleNames::LIST_CONNECTIONS,
        {{u"backgroundColor"_s, VERY_LIGHT_GREY},
         {u"floatingScrollBars"_s, true},
         {u"mouseScrolling"_s, true}});
    // The row and its text change together: dark text on white normally, and white text on the
    // accent colour when selected. The white comes from the label style named in labelStyle.
    add(LIST_ITEM, DEFAULT,
        with(text(FONT_SMALL, false, DARK_TEXT_COLOR, DISABLED_TEXT_COLOR),
             {{u"backgroundColor"_s, white},
              {u"downColor"_s, LIGHT_ACCENT_COLOR},
              {u"selectedColor"_s, ACCENT_COLOR},
              {u"labelStyle"_s, StyleNames::LIST_ITEM_TEXT_RENDERER}}));
    add(u"accountRow"_s, DEFAULT,
        {{u"highlightColor"_s, ACCENT_COLOR},
         {u"titleStyle"_s, StyleNames::LABEL_BOLD},
         {u"deleteButtonStyle"_s, StyleNames::BUTTON_DELETE}});

    // Text inputs.
    const QVariantMap input = with(text(FONT_REGULAR, false, DARK_TEXT_COLOR, DISABLED_TEXT_COLOR),
                                   {{u"background"_s, u"TextInput"_s},
                                    {u"backgroundDown"_s, u"TextInputFocused"_s},
                                    {u"backgroundSelected"_s, u"TextInputError"_s},
                                    {u"border"_s, NINE_SLICE}});
    add(TEXT_INPUT, DEFAULT, input);
    add(TEXT_INPUT, StyleNames::TEXT_INPUT_MULTILINE,
        with(input, {{u"fontFamily"_s, u"Helvetica"_s}, {u"multiline"_s, true}}));
    add(TEXT_INPUT, StyleNames::TEXT_INPUT_TEXT_EDITOR_MULTILINE,
        with(input, {{u"fontFamily"_s, u"Helvetica"_s}, {u"multiline"_s, true}}));
    // Replaces the base's font and text colour, since later keys win in with(), and keeps its
    // background textures and border.
    add(TEXT_INPUT, StyleNames::SEARCH_INPUT_TEXT_EDITOR,
        with(input, {{u"fontFamily"_s, u"Helvetica"_s},
                     {u"color"_s, white},
                     {u"icon"_s, u"SearchIcon"_s},
                     {u"prompt"_s, u"Search..."_s}}));
    // Same texture and border as the general callout below; it differs by naming a label style,
    // the centred bold one that the label loop creates as a twin.
    add(BACKGROUND, StyleNames::TEXT_INPUT_ERROR_CALLOUT,
        {{u"background"_s, u"CalloutBackground"_s},
         {u"border"_s, QList<QVariant>{10, 10, 10, 10}},
         {u"labelStyle"_s, StyleNames::LABEL_BOLD_CENTER_TEXT_RENDERER}});
    add(BACKGROUND, u"callout"_s,
        {{u"background"_s, u"CalloutBackground"_s},
         {u"border"_s, QList<QVariant>{10, 10, 10, 10}}});

    // Check boxes, headers, alerts, meters.
    add(u"checkBox"_s, DEFAULT,
        with(text(FONT_REGULAR, false, DARK_TEXT_COLOR, DISABLED_TEXT_COLOR),
             {{u"iconSelected"_s, u"CheckSelected"_s},
              {u"iconUnselected"_s, u"CheckUnselected"_s},
              {u"iconColor"_s, ACCENT_COLOR},
              {u"iconDownColor"_s, DARK_ACCENT_COLOR}}));
    add(u"header"_s, DEFAULT,
        with(text(FONT_LARGE, true, white, white), {{u"backgroundColor"_s, HEADER_COLOR}}));
    // Reuses the button texture with the alert's own background colour, so a change to that
    // texture shows in alerts too.
    add(u"alert"_s, DEFAULT,
        {{u"background"_s, u"Button"_s},
         {u"border"_s, NINE_SLICE},
         {u"backgroundColor"_s, ALERT_BACKGROUND_COLOR},
         {u"headerColor"_s, ALERT_HEADER_COLOR}});
    add(METER, DEFAULT,
        {{u"face"_s, u"VUMeter"_s},
         {u"needleColor"_s, ACCENT_COLOR},
         {u"background"_s, u"TextInput"_s},
         {u"border"_s, NINE_SLICE},
         {u"backgroundColor"_s, white}});
    // Repeats the default meter in full, with only the background colour changed, because a named
    // style inherits nothing. Changes to the face, needle or border have to be made in both.
    add(METER, StyleNames::VU_METER_ERROR,
        {{u"face"_s, u"VUMeter"_s},
         {u"needleColor"_s, ACCENT_COLOR},
         {u"background"_s, u"TextInput"_s},
         {u"border"_s, NINE_SLICE},
         {u"backgroundColor"_s, METER_ERROR}});
    add(u"scrollBar"_s, DEFAULT, {{u"thumbColor"_s, LIGHT_ACCENT_COLOR}});
    // Names without a style of their own fall back to their kind's default look:
    // channelSlotTXActive, channelSlotTXInactive, textAreaTextEditor, and the shared
    // buttonEditDark.
}
