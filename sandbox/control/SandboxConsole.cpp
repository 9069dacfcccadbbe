/*
 * Turns one text line into a call on a part of the sandbox and returns the reply as lines. The
 * execute method splits the line, picks a branch by the first word and calls a pointer or callback
 * from _parts; reporter commands go on to reporterCommand, and their tone form to toneCommand.
 * Replies built here end in "ok" or consist of one "error: " line, so a client can tell when a
 * reply is complete and whether it worked. The console keeps no state of its own between commands
 * and relies on the pointers in _parts staying valid.
 */
#include "SandboxConsole.h"

#include "PlaybackController.h"
#include "WebApiFaultCommand.h"
#include "sandbox/reporters/SimulatedReporter.h"
#include "sandbox/webapi/SandboxWebApi.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Last line of a successful reply, after any output lines.
const QString OK = u"ok"_s;

QStringList failed(const QString& why)
{
    return {u"error: "_s + why};
}

} // namespace

// The text is kept by hand apart from the branches in execute, so a new command needs an entry
// here too. The web API fault commands bring their own lines.
QStringList SandboxConsole::helpText()
{
    QStringList lines{
        u"reporter <n|all> join|leave|rejoin   connect, stop the stream and go, or both"_s,
        u"reporter <n|all> silent|sound        stream on without audio, or audio again"_s,
        u"reporter <n|all> tone <hz> <dbfs>    a steady reference tone at that peak level"_s,
        u"reporter <n|all> tone swell          the reporter's own swelling tone again"_s,
        u"reporter <n|all> nokeepalive|keepalive   stop or resume keep-alives"_s,
        u"reporter <n|all> garbage             write malformed commands"_s,
        u"reporter <n|all> status              what the reporter is doing"_s,
        u"play <name>.<ext> / stop <name>.<ext>   command a recorded file"_s,
        u"refuse <stream> / allow <stream>     refuse publishing under a name, or allow it"_s,
        u"noreceiver                           write \"\" to \"strChannelControl\" (no receiver)"_s,
        u"update publish <version>             offer a newer, signed package"_s,
        u"update corrupt|badsig|unreachable    a mismatching package, a wrong signature, no descriptor"_s,
        u"update status                        what the content host offers"_s,
    };
    lines << WebApiFaultCommand::helpText();
    lines << u"status                               every shared property and stream"_s
          << u"quit                                 stop the sandbox"_s;
    return lines;
}

// The verb and reporter actions are matched without regard to case, while file and stream names
// keep theirs. Parts that weren't supplied are checked for before use, so a console with only some
// parts still answers.
QStringList SandboxConsole::execute(const QString& line)
{
    // Refused before splitting, so the work done for one line stays bounded.
    if (line.size() > MAX_LINE)
        return failed(u"line too long"_s);
    // Runs of white space count as one separator, so a name can't contain spaces: "play my
    // file.mp3" is three words and gets the usage line.
    const QStringList words = line.simplified().split(u' ', Qt::SkipEmptyParts);
    // A blank line gets no reply at all, not even "ok".
    if (words.isEmpty())
        return {};
    const QString verb = words.first().toLower();
    if (verb == u"help"_s)
        return helpText() << OK;
    if (verb == u"reporter"_s)
        return reporterCommand(words);
    if (verb == u"update"_s)
        return _parts.update ? _parts.update(words) : failed(u"no content host"_s);
    if (verb == u"play"_s || verb == u"stop"_s) {
        if (!_parts.playback)
            return failed(u"no playback controller"_s);
        if (words.size() != 2)
            return failed(u"usage: %1 <name>.<ext>"_s.arg(verb));
        QString error;
        // The controller's own reason comes back through error, for example when it can't write
        // the command now.
        const bool done = verb == u"play"_s ? _parts.playback->play(words.at(1), &error)
                                            : _parts.playback->stop(words.at(1), &error);
        return done ? QStringList{OK} : failed(error);
    }
    if (verb == u"refuse"_s || verb == u"allow"_s) {
        if (words.size() != 2 || !_parts.refuseStream)
            return failed(u"usage: %1 <stream name>"_s.arg(verb));
        // One callback serves both verbs; the flag is true for "refuse" and false for "allow".
        _parts.refuseStream(words.at(1), verb == u"refuse"_s);
        return {OK};
    }
    if (verb == u"noreceiver"_s) {
        // A missing callback and one that returns false give the same reply.
        if (!_parts.announceNoReceiver || !_parts.announceNoReceiver())
            return failed(u"nobody has used the channel-control object yet"_s);
        return {OK};
    }
    if (verb == u"webapi"_s) {
        if (!_parts.webApi)
            return failed(u"no web API"_s);
        return WebApiFaultCommand::execute(*_parts.webApi, words);
    }
    // Collects one section from each part that is present and leaves out the others without an
    // error.
    if (verb == u"status"_s) {
        QStringList out;
        if (_parts.serverStatus)
            out << _parts.serverStatus();
        if (_parts.webApi)
            out << _parts.webApi->faultText();
        for (SimulatedReporter* reporter : std::as_const(_parts.reporters))
            out << reporter->statusText();
        if (_parts.playback)
            out << u"playback controller: %1, \"strPlaybackControl\" = \"%2\", %3 COMPLETE"_s
                       .arg(_parts.playback->isReady() ? u"joined"_s : u"not joined"_s,
                            _parts.playback->lastValue())
                       .arg(_parts.playback->completions());
        return out << OK;
    }
    if (verb == u"quit"_s || verb == u"exit"_s) {
        // The handler runs before the reply is returned, so it must not destroy this console while
        // the call is still in progress.
        if (_parts.quit)
            _parts.quit();
        return {OK};
    }
    // Echoes at most 64 characters of the unknown word, which keeps the reply short for long
    // input.
    return failed(u"unknown command \"%1\" (try help)"_s.arg(words.first().left(64)));
}

// Works in three steps: check the word count, choose the reporters, then apply the action to each.
// Both the number and the action are checked before any reporter is touched, so a bad command
// changes nothing.
QStringList SandboxConsole::reporterCommand(const QStringList& words)
{
    // Only the tone form may have more than three words; its arguments are counted in toneCommand.
    const bool tone = words.size() >= 3 && words.at(2).toLower() == u"tone"_s;
    if (words.size() != 3 && !tone)
        return failed(u"usage: reporter <n|all> <action>"_s);
    QList<SimulatedReporter*> chosen;
    if (words.at(1).toLower() == u"all"_s) {
        chosen = _parts.reporters;
    } else {
        bool ok = false;
        const int number = words.at(1).toInt(&ok);
        // The number is a position in the console's list, counted from 1: with 3 reporters, 1 to 3
        // are valid and 2 takes index 1. Text that isn't a number fails through ok.
        if (!ok || number < 1 || number > _parts.reporters.size())
            return failed(u"no reporter %1 (there are %2)"_s.arg(words.at(1).left(16))
                              .arg(_parts.reporters.size()));
        chosen << _parts.reporters.at(number - 1);
    }
    if (tone)
        return toneCommand(chosen, words.mid(3));
    const QString action = words.at(2).toLower();
    // A new action needs an entry here and a line in helpText. "status" has an empty function so
    // that it counts as known; its output is added in the loop below.
    const QHash<QString, std::function<void(SimulatedReporter*)>> actions{
        {u"join"_s, [](SimulatedReporter* r) { r->join(); }},
        {u"leave"_s, [](SimulatedReporter* r) { r->leave(); }},
        {u"rejoin"_s, [](SimulatedReporter* r) { r->rejoin(); }},
        {u"silent"_s, [](SimulatedReporter* r) { r->setSilent(true); }},
        {u"sound"_s, [](SimulatedReporter* r) { r->setSilent(false); }},
        {u"nokeepalive"_s, [](SimulatedReporter* r) { r->setKeepAlivesEnabled(false); }},
        {u"keepalive"_s, [](SimulatedReporter* r) { r->setKeepAlivesEnabled(true); }},
        {u"garbage"_s, [](SimulatedReporter* r) { r->writeGarbage(); }},
        {u"status"_s, [](SimulatedReporter*) {}},
    };
    const auto it = actions.constFind(action);
    if (it == actions.cend())
        return failed(u"unknown reporter action \"%1\""_s.arg(action.left(32)));
    // "reporter all status" with 3 reporters gives three status texts and then "ok". With no
    // reporters, "all" still answers "ok".
    QStringList out;
    for (SimulatedReporter* reporter : std::as_const(chosen)) {
        (*it)(reporter);
        if (action == u"status"_s)
            out << reporter->statusText();
    }
    return out << OK;
}

// Receives the words after "tone": either "swell" alone, or a pitch and a level. Anything else
// ends in the usage line without changing a reporter.
QStringList SandboxConsole::toneCommand(const QList<SimulatedReporter*>& chosen,
                                        const QStringList& arguments)
{
    if (arguments.size() == 1 && arguments.first().toLower() == u"swell"_s) {
        for (SimulatedReporter* reporter : chosen)
            reporter->setSwellingTone();
        return {OK};
    }
    bool pitchOk = false;
    bool levelOk = false;
    const double pitch = arguments.size() == 2 ? arguments.at(0).toDouble(&pitchOk) : 0;
    const double dbfs = arguments.size() == 2 ? arguments.at(1).toDouble(&levelOk) : 0;
    // Below half of the lowest rate a reporter sends at (16 kHz), at most full scale.
    if (!pitchOk || !levelOk || pitch < MIN_TONE_HZ || pitch > MAX_TONE_HZ || dbfs > 0 ||
        dbfs < MIN_TONE_DBFS)
        return failed(
            u"usage: reporter <n|all> tone <%1-%2 Hz> <%3-0 dBFS> | tone swell"_s.arg(MIN_TONE_HZ)
                .arg(MAX_TONE_HZ)
                .arg(MIN_TONE_DBFS));
    // The same pitch and level go to every chosen reporter. For "440 3" this point isn't reached,
    // because 3 dBFS is above full scale.
    for (SimulatedReporter* reporter : chosen)
        reporter->setSteadyTone(pitch, dbfs);
    return {OK};
}
