/*
 * Reads a webapi console line, checks its numbers and sets the matching fault on the
 * SandboxWebApi. Each branch checks the word count too, so a line with too many or too few words
 * changes nothing and gets a usage line. The faults are kept by the API object; nothing is
 * remembered here.
 */
#include "WebApiFaultCommand.h"

#include "sandbox/webapi/SandboxWebApi.h"

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int MAX_COUNT = 1000;
// Ten minutes.
constexpr int MAX_DELAY_MS = 600000;

QStringList failed(const QString& why)
{
    return {u"error: "_s + why};
}

// A whole number from low to high, or nothing.
std::optional<int> number(const QString& word, int low, int high)
{
    // toInt refuses an empty word, so a missing argument, which words.value hands over as an empty
    // string, gives nothing too.
    bool ok = false;
    const int value = word.toInt(&ok);
    if (!ok || value < low || value > high)
        return std::nullopt;
    return value;
}

} // namespace

QStringList WebApiFaultCommand::helpText()
{
    return {
        u"webapi signin-fail <n> [status]     the next n sign-ins fail (502 by default)"_s,
        u"webapi delay <ms>                   every answer waits that long"_s,
        u"webapi hang <n> / webapi release    keep the next n answers back, or send them"_s,
        u"webapi garbage / webapi unauthorized   the next answer is no JSON, or a 401"_s,
        u"webapi status                       the web API's faults"_s,
    };
}

QStringList WebApiFaultCommand::execute(SandboxWebApi& api, const QStringList& words)
{
    const QString action = words.value(1).toLower();
    const QString usage = u"usage: webapi signin-fail|delay|hang|release|garbage|unauthorized|"
                          u"status"_s;
    if (action == u"signin-fail"_s) {
        const auto count = number(words.value(2), 0, MAX_COUNT);
        // "signin-fail 3" takes 502 for three sign-ins; "signin-fail 3 200" yields no status, as
        // 200 lies outside 400 to 599, and gets the usage line.
        const auto status = words.size() > 3 ? number(words.value(3), 400, 599) : 502;
        if (words.size() > 4 || !count || !status)
            return failed(u"usage: webapi signin-fail <0-1000> [400-599]"_s);
        api.failNextSignIns(*count, *status);
    } else if (action == u"delay"_s) {
        const auto ms = number(words.value(2), 0, MAX_DELAY_MS);
        if (words.size() != 3 || !ms)
            return failed(u"usage: webapi delay <0-600000 ms>"_s);
        api.setAnswerDelayMs(*ms);
    } else if (action == u"hang"_s) {
        const auto count = number(words.value(2), 0, MAX_COUNT);
        if (words.size() != 3 || !count)
            return failed(u"usage: webapi hang <0-1000>"_s);
        api.holdNextAnswers(*count);
    } else if (action == u"release"_s && words.size() == 2) {
        api.releaseHeldAnswers();
    } else if (action == u"garbage"_s && words.size() == 2) {
        // The status is 200, so the fault shows only when the client parses the body.
        api.scriptNextAnswer(200, "<html>not what you asked for");
    } else if (action == u"unauthorized"_s && words.size() == 2) {
        api.scriptNextAnswer(401, R"({"Error":"Unauthorized"})");
    } else if (action == u"status"_s && words.size() == 2) {
        // Returns here because its text has to come before the closing "ok".
        return {api.faultText(), u"ok"_s};
    } else {
        // A bare "webapi" lands here, and so do release, garbage, unauthorized and status with an
        // extra word.
        return failed(usage);
    }
    return {u"ok"_s};
}
