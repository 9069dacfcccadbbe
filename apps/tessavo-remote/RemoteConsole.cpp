/*
 * Turns standard input into commands inside the event loop. A notifier calls readAvailable(),
 * which gathers bytes in _buffer, cuts complete lines from it and passes each to execute(); the
 * replies go out through the writer. execute() does no input or output of its own and asks the
 * connection source afresh for each command that needs a connection, so it acts on the one in
 * place at that moment.
 */
#include "RemoteConsole.h"

#include "receiver/interfaces/IReceiverConnection.h"
#include "receiver/models/ChannelSlot.h"

#include <QSocketNotifier>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {
const QStringList HELP{u"users                  the mirrored list: slot, name, id, on air, cue"_s,
                       u"activate <id>          put the user on air at the receiver"_s,
                       u"cue on <id>            the user hears the newsroom cue"_s,
                       u"cue off <id>           the user no longer hears it"_s,
                       u"disconnect <id>        the receiver removes the user"_s,
                       u"mute <id>              switches the slot's mute mark; no audio changes"_s};
} // namespace

RemoteConsole::RemoteConsole(ConnectionSource connection, Writer write)
    : _connection(std::move(connection)), _write(std::move(write))
{
}

// Defined here because the header only forward-declares QSocketNotifier, and deleting it needs the
// full type.
RemoteConsole::~RemoteConsole() = default;

void RemoteConsole::start()
{
    // The notifier is also the context of its own connection, so destroying it with the console
    // ends the calls into this object.
    _notifier = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(_notifier.get(), &QSocketNotifier::activated, _notifier.get(),
                     [this] { readAvailable(); });
}

void RemoteConsole::readAvailable()
{
    // One read per notification: a second could block the event loop, and the notifier fires again
    // while bytes are left.
    char chunk[4096];
    const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
    // At the end of input the descriptor stays readable, so the notifier would fire without pause
    // unless it is switched off.
    if (got <= 0) {
        _notifier->setEnabled(false);
        return;
    }
    _buffer.append(chunk, got);
    qsizetype end;
    // A read can end in the middle of a line: from "users\ncue on" the first command runs and "cue
    // on" waits for more. Decoding whole lines also keeps a UTF-8 character split between two
    // reads intact.
    while ((end = _buffer.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(_buffer.left(end)).trimmed();
        _buffer.remove(0, end + 1);
        for (const QString& reply : execute(line))
            _write(reply);
    }
    // Complete lines are gone by now, so this measures the unfinished one: 4096 bytes are kept,
    // 4097 are dropped.
    if (_buffer.size() > MAX_LINE) {
        _buffer.clear();
        _write(u"error: line too long"_s);
    }
}

QStringList RemoteConsole::execute(const QString& line)
{
    const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return {};
    const QString& command = words.first();
    if (command == u"help"_s)
        return HELP;
    IReceiverConnection* connection = _connection();
    if (!connection)
        return {u"error: not connected yet"_s};
    if (command == u"users"_s) {
        QStringList lines;
        for (const auto& slot : connection->vChannelSlots()) {
            const ORVUserPtr& user = slot->usrUser();
            if (!user)
                continue;
            // The texts go in with one multi-argument arg(), so a "%5" inside a user's name is not
            // taken for a placeholder.
            lines << u"slot %1: %2 (%3)%4%5%6"_s.arg(slot->numSlotID())
                         .arg(user->Name(), user->Id(), slot->blnActive() ? u" on air"_s : u""_s,
                              slot->blnTxActive() ? u" cue"_s : u""_s,
                              slot->blnMute() ? u" muted"_s : u""_s);
        }
        return lines.isEmpty() ? QStringList{u"nobody"_s} : lines;
    }

    const bool cue = command == u"cue"_s;
    // "cue on 12" has its id in word 2 and "mute 12" in word 1. value() gives an empty string past
    // the end, which the next check rejects.
    const QString id = words.value(cue ? 2 : 1);
    const QString switchTo = cue ? words.value(1) : QString();
    if (id.isEmpty() || words.size() != (cue ? 3 : 2) ||
        (cue && switchTo != u"on"_s && switchTo != u"off"_s))
        return {u"error: unknown command \"%1\"; \"help\" lists them"_s.arg(line)};
    std::shared_ptr<ChannelSlot> slot;
    for (const auto& candidate : connection->vChannelSlots()) {
        if (candidate->usrUser() && candidate->usrUser()->Id() == id)
            slot = candidate;
    }
    if (!slot)
        return {u"error: no user %1 in the list"_s.arg(id)};
    const ORVUserPtr user = slot->usrUser();
    if (command == u"activate"_s)
        connection->activateIncomingStream(user);
    else if (cue && switchTo == u"on"_s)
        connection->activateOutgoingStream(user);
    else if (cue)
        connection->deactivateOutgoingStream(user);
    else if (command == u"disconnect"_s)
        connection->disconnectUser(user);
    else if (command == u"mute"_s)
        slot->setBlnMute(!slot->blnMute());
    else
        return {u"error: unknown command \"%1\"; \"help\" lists them"_s.arg(line)};
    // Says that the call was made; no result from the connection is looked at.
    return {u"ok"_s};
}
