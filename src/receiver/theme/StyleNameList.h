#pragma once

// The style names of the receiver's screens, as NAME(CONSTANT, "text") pairs: StyleNames
// holds each as a constant for C++, and QML reads the same table as StyleNames.CONSTANT.
// Names without a style of their own give a control its kind's default look.
#define TESSAVO_STYLE_NAMES(NAME)                                                                  \
    NAME(LABEL_BOLD, "labelBold")                                                                  \
    NAME(LABEL_BOLD_TEXT_RENDERER, "labelBoldTextRenderer")                                        \
    NAME(LABEL_BOLD_DETAIL, "labelBoldDetail")                                                     \
    NAME(LABEL_BOLD_DETAIL_TEXT_RENDERER, "labelBoldDetailTextRenderer")                           \
    NAME(LABEL_BOLD_HEADING, "labelBoldHeading")                                                   \
    NAME(LABEL_BOLD_HEADING_TEXT_RENDERER, "labelBoldHeadingTextRenderer")                         \
    NAME(LABEL_BOLD_HEADING_LIGHT, "labelBoldHeadingLight")                                        \
    NAME(LABEL_BOLD_HEADING_LIGHT_TEXT_RENDERER, "labelBoldHeadingLightTextRenderer")              \
    NAME(LABEL_BOLD_CENTER, "labelBoldCenter")                                                     \
    NAME(LABEL_BOLD_CENTER_TEXT_RENDERER, "labelBoldCenterTextRenderer")                           \
    NAME(LABEL_BOLD_LIGHT, "labelBoldLight")                                                       \
    NAME(LABEL_BOLD_LIGHT_TEXT_RENDERER, "labelBoldLightTextRenderer")                             \
    NAME(LABEL_DARK, "labelDark")                                                                  \
    NAME(LABEL_DARK_TEXT_RENDERER, "labelDarkTextRenderer")                                        \
    NAME(LABEL_GREEN, "labelGreen")                                                                \
    NAME(LABEL_GREEN_TEXT_RENDERER, "labelGreenTextRenderer")                                      \
    NAME(LABEL_ORANGE, "labelOrange")                                                              \
    NAME(LABEL_ORANGE_TEXT_RENDERER, "labelOrangeTextRenderer")                                    \
    NAME(LABEL_RED, "labelRed")                                                                    \
    NAME(LABEL_RED_TEXT_RENDERER, "labelRedTextRenderer")                                          \
    NAME(LABEL_STATUS, "labelStatus")                                                              \
    NAME(LABEL_LEFT_ALIGNED, "labelLeftAligned")                                                   \
    NAME(BUTTON_ACCOUNT, "buttonAccount")                                                          \
    NAME(BUTTON_ADD, "buttonAdd")                                                                  \
    NAME(BUTTON_DELETE, "buttonDelete")                                                            \
    NAME(BUTTON_DELETE_LIGHT, "buttonDeleteLight")                                                 \
    NAME(BUTTON_EDIT, "buttonEdit")                                                                \
    NAME(BUTTON_ELLIPSIS, "buttonEllipsis")                                                        \
    NAME(BUTTON_ELLIPSIS_LIGHT, "buttonEllipsisLight")                                             \
    NAME(BUTTON_LOCK_LOCKED, "buttonLockLocked")                                                   \
    NAME(BUTTON_LOCK_UNLOCKED, "buttonLockUnlocked")                                               \
    NAME(BUTTON_PUBLISH, "buttonPublish")                                                          \
    NAME(BUTTON_UNPUBLISH, "buttonUnpublish")                                                      \
    NAME(MICROPHONE_ACTIVE, "microphoneActive")                                                    \
    NAME(MICROPHONE_INACTIVE, "microphoneInactive")                                                \
    NAME(BUTTON_TX, "buttonTX")                                                                    \
    NAME(BUTTON_PLAY_RECORDING, "buttonPlayRecording")                                             \
    NAME(BUTTON_PLAY_RECORDING_TEXT_RENDERER, "buttonPlayRecordingTextRenderer")                   \
    NAME(TAB_LEFT, "tabLeft")                                                                      \
    NAME(TAB_RIGHT, "tabRight")                                                                    \
    NAME(TAB_NAVIGATION, "tabNavigation")                                                          \
    NAME(TAB_NAVIGATION_LABEL, "tabNavigationLabel")                                               \
    NAME(TAB_BAR_NAVIGATION, "tabBarNavigation")                                                   \
    NAME(ICON_KEYBOARD, "iconKeyboard")                                                            \
    NAME(ICON_USER_LARGE, "iconUserLarge")                                                         \
    NAME(ICON_USER_LARGE_BRIGHT, "iconUserLargeBright")                                            \
    NAME(ICON_LOST_AUDIO, "iconLostAudio")                                                         \
    NAME(LAYOUT_GROUP_ACTIVE_CONNECTION_NAME, "layoutGroupActiveConnectionName")                   \
    NAME(LAYOUT_GROUP_INACTIVE_CONNECTION_NAME, "layoutGroupInactiveConnectionName")               \
    NAME(LIST_ACCOUNTS, "listAccounts")                                                            \
    NAME(LIST_CONNECTIONS, "listConnections")                                                      \
    NAME(CHANNEL_SLOT_INACTIVE, "channelSlotInactive")                                             \
    NAME(CHANNEL_SLOT_ACTIVE, "channelSlotActive")                                                 \
    NAME(TEXT_INPUT_MULTILINE, "textInputMultiline")                                               \
    NAME(TEXT_INPUT_TEXT_EDITOR_MULTILINE, "textInputTextEditorMultiline")                         \
    NAME(SEARCH_INPUT_TEXT_EDITOR, "searchInputTextEditor")                                        \
    NAME(TEXT_INPUT_ERROR_CALLOUT, "textInputErrorCallout")                                        \
    NAME(LIST_ITEM_TEXT_RENDERER, "listItemTextRenderer")                                          \
    NAME(VU_METER_ERROR, "vuMeterError")                                                           \
    NAME(CHANNEL_SLOT_TX_ACTIVE, "channelSlotTXActive")                                            \
    NAME(CHANNEL_SLOT_TX_INACTIVE, "channelSlotTXInactive")                                        \
    NAME(TEXT_AREA_TEXT_EDITOR, "textAreaTextEditor")
