#include "TrustedAuthorities.h"

#include <QCoreApplication>
#include <QSslConfiguration>
#include <QSslSocket>

#include <future>
#include <mutex>

namespace {

std::once_flag started;
std::shared_future<QList<QSslCertificate>> reading;

} // namespace

void TrustedAuthorities::preload()
{
    std::call_once(started, [] {
        // The TLS backend starts here, on the asking thread, not on the reader's.
        QSslSocket::supportsSsl();
        reading = std::async(std::launch::async, [] {
                      return QSslConfiguration::systemCaCertificates();
                  }).share();
        // A program that ends at once lets the reader finish while its TLS backend is there.
        qAddPostRoutine([] { reading.wait(); });
    });
}

QList<QSslCertificate> TrustedAuthorities::system()
{
    preload();
    return reading.get();
}
