#pragma once

#include "shared/interfaces/IEventDispatcher.h"

#include <QString>

// The control page that browsers open, as the window's "Browser control..." dialog sees it.
class IBrowserControl : public virtual IEventDispatcher
{
public:
    // Raised when it starts or stops, and when the number of browsers changes.
    static inline const QString CHANGE = QStringLiteral("change");

    ~IBrowserControl() override = default;

    // "ADDR:PORT"; false, with the reason, when it cannot listen there (then it is stopped).
    virtual bool start(const QString& address, QString* error) = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    // The address to open, with the access key; empty while stopped.
    virtual QString link() const = 0;
    // "ADDR:PORT" it listens on, or would start on next.
    virtual QString address() const = 0;
    // SHA-256 of the page's certificate; empty while it is served over plain HTTP.
    virtual QString fingerprint() const = 0;
    virtual int browserCount() const = 0;
    // A new access key: every browser is shut out until it opens the new link.
    virtual void renewKey() = 0;
};
