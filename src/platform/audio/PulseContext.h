#pragma once

#include "PulseMainloop.h"

#include <pulse/context.h>

#include <QObject>

#include <memory>

struct pa_stream;

// The program's one connection to the sound server, on its event loop. Whoever plays or
// captures holds it; it is made at the first need, connects at once, and goes with the last
// holder. One that failed (no server, the server gone) is replaced at the next need.
class PulseContext final : public QObject
{
    Q_OBJECT
public:
    static std::shared_ptr<PulseContext> shared();
    // Ends a stream of this connection: no callback of it runs any more; null afterwards.
    static void endStream(pa_stream*& stream);
    ~PulseContext() override;

    pa_context* context() const { return _context; }
    bool isReady() const;
    bool hasFailed() const;
    // The server's last error, in its words.
    QString errorText() const;

signals:
    void ready();
    void failed();

private:
    PulseContext();
    void onState();

    PulseMainloop _loop;
    pa_context* _context = nullptr;
};
