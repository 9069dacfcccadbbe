// Types the sandbox's console commands: each line of the input is one command, with three
// simulated reporters, the playback controller and the web API's faults behind them, all on an
// in-memory media server whose time moves on between commands. Every reply ends with "ok" or
// an error, and only a blank line may get none.
#include "sandbox/control/PlaybackController.h"
#include "sandbox/control/SandboxConsole.h"
#include "sandbox/reporters/SimulatedReporter.h"
#include "sandbox/reporters/ToneSource.h"
#include "sandbox/webapi/SandboxWebApi.h"
#include "tests/support/FakeMediaServer.h"
#include "tests/support/FakeRtmpFactory.h"

#include "tests/support/FakeClock.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_sandboxcommands";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);

    FakeClock clock;
    FakeMediaServer server(clock);
    FakeRtmpFactory factory(server);
    const QString url = QStringLiteral("rtmp://127.0.0.1/Pendrake");
    const auto quiet = [](const QString&) {};
    SandboxWebApi webApi;
    PlaybackController playback(url, QStringLiteral("12"), clock, factory, quiet);
    std::vector<std::unique_ptr<SimulatedReporter>> reporters;
    SandboxConsole::Parts parts;
    for (int i = 1; i <= 3; ++i) {
        reporters.push_back(std::make_unique<SimulatedReporter>(
            ReporterProfile{i, QString::number(56 + i), QStringLiteral("Reporter"),
                            QStringLiteral("12"), 300.0 + 100 * i},
            url, clock, factory,
            std::make_unique<ToneSource>(clock, 300.0 + 100 * i, ToneSource::Codec::Pcm), quiet));
        parts.reporters << reporters.back().get();
    }
    playback.start();
    bool quit = false;
    parts.playback = &playback;
    parts.webApi = &webApi;
    parts.serverStatus = [] { return QStringList{QStringLiteral("media server")}; };
    parts.refuseStream = [&server](const QString& stream, bool refuse) {
        if (refuse)
            server.refusePublishName(stream);
    };
    parts.announceNoReceiver = [] { return true; };
    parts.quit = [&quit] { quit = true; };
    SandboxConsole console(parts);

    const QList<QByteArray> lines =
        QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)).split('\n');
    for (qsizetype i = 0; i < lines.size() && i < 32 && !quit; ++i) {
        const QString line = QString::fromUtf8(lines[i]);
        const QStringList reply = console.execute(line);
        if (reply.isEmpty() && !line.simplified().isEmpty())
            abort();
        if (!reply.isEmpty() && reply.last() != QStringLiteral("ok") &&
            !reply.last().startsWith(QStringLiteral("error: ")))
            abort();
        clock.advance(250);
    }
    return 0;
}
