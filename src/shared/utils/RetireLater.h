#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <memory>

// Destroys the object once the event being handled has returned, so that nothing is destroyed
// from inside its own event or signal. Without an application there is no event to return
// from, and the object goes at once.
template <typename T> void retireLater(std::unique_ptr<T> object)
{
    if (!object)
        return;
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return;
    std::shared_ptr<T> doomed(std::move(object));
    QMetaObject::invokeMethod(
        application, [doomed]() mutable { doomed.reset(); }, Qt::QueuedConnection);
}
