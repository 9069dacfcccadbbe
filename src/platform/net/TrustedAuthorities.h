#pragma once

#include <QList>
#include <QSslCertificate>

// The system's certificate authorities, read once per process. Reading the system's store
// takes about a tenth of a second of the processor, so it is read on a thread of its own from
// the first ask on, and waited for only by the first secure request that needs the list.
namespace TrustedAuthorities {

// Starts reading the system's store, once; returns at once.
void preload();
// The system's authorities; waits for the reading while it is under way.
QList<QSslCertificate> system();

} // namespace TrustedAuthorities
