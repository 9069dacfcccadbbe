#include "HomeMenus.h"

using namespace Qt::StringLiterals;

QVariantMap HomeMenuEntry::toVariant() const
{
    return {{u"text"_s, text}, {u"enabled"_s, enabled}};
}

QList<HomeMenuEntry> HomeMenus::accountEntries(bool ios)
{
    QList<HomeMenuEntry> entries{{LOG_OUT}};
    if (!ios)
        entries << HomeMenuEntry{QUIT};
    return entries;
}

QList<HomeMenuEntry> HomeMenus::moreEntries(bool listening, bool desktop)
{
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

QVariantList HomeMenus::toVariant(const QList<HomeMenuEntry>& entries)
{
    QVariantList list;
    for (const auto& entry : entries)
        list << entry.toVariant();
    return list;
}
