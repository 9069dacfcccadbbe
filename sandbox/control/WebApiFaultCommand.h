#pragma once

#include <QStringList>

class SandboxWebApi;

// The console's "webapi" command: faults of the web API a person can rehearse against.
//   webapi signin-fail <count> [status]   the next sign-ins fail (502 by default)
//   webapi delay <ms>                     every answer waits that long (0: at once)
//   webapi hang <count>                   the next answers are kept back
//   webapi release                        the kept answers go out
//   webapi garbage                        the next answer is no JSON
//   webapi unauthorized                   the next answer is a 401
//   webapi status                         what is set and kept
namespace WebApiFaultCommand {

// words[0] is "webapi". The reply ends with "ok" or "error: <why>".
QStringList execute(SandboxWebApi& api, const QStringList& words);
QStringList helpText();

} // namespace WebApiFaultCommand
