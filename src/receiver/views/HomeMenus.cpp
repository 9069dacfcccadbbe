/*
 * Builds the menus' entries from platform and socket state, then wraps them for the drop-down,
 * where the entry's text alone tells choose what was picked.
 */
#include "HomeMenus.h"

#include "shared/utils/DropdownListManager.h"

#include <QPointer>

QList<HomeMenuEntry> HomeMenus::accountEntries(bool ios)
{
    QList<HomeMenuEntry> entries{{LOG_OUT}};
    if (!ios)
        entries << HomeMenuEntry{QUIT};
    return entries;
}

QList<HomeMenuEntry> HomeMenus::moreEntries(bool listening, bool desktop)
{
    // One of start and stop is enabled: listening greys out the start entry, idle greys out the
    // stop entry, which then has its longer text.
    QList<HomeMenuEntry> entries{{BUFFER_TIME}, {START_SOCKET, !listening}};
    if (listening)
        entries << HomeMenuEntry{STOP_SOCKET};
    else
        entries << HomeMenuEntry{STOP_SOCKET_IDLE, false};
    if (desktop)
        entries << HomeMenuEntry{VERSION_INFORMATION} << HomeMenuEntry{CHECK_FOR_UPDATES};
    entries << HomeMenuEntry{ADVANCED_SETTINGS} << HomeMenuEntry{AS_RUN_LOG};
    return entries;
}

void HomeMenus::showDropdown(const QList<HomeMenuEntry>& entries, QObject* source, QObject* context,
                             const std::function<void(const QString&)>& choose)
{
    QList<DropdownEntry> list;
    // Turns null when the context is destroyed, so a later choice is dropped; a null context drops
    // every choice.
    const QPointer<QObject> alive(context);
    for (const HomeMenuEntry& entry : entries) {
        // The callback holds copies, as it can outlive the referenced parameters.
        list << DropdownEntry{entry.text,
                              [alive, choose, text = entry.text] {
                                  if (alive)
                                      choose(text);
                              },
                              entry.enabled};
    }
    DropdownListManager::showDropdown(list, source);
}
