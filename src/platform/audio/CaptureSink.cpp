/*
 * Passes each non-empty block written to it straight to the callback, unbuffered, and reports the
 * whole block as taken; reads fail.
 */
#include "CaptureSink.h"

CaptureSink::CaptureSink(Callback callback, QObject* parent)
    : QIODevice(parent), _callback(std::move(callback))
{
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

qint64 CaptureSink::readData(char* data, qint64 maxSize)
{
    Q_UNUSED(data);
    Q_UNUSED(maxSize);
    return -1;
}

qint64 CaptureSink::writeData(const char* data, qint64 size)
{
    if (_callback && size > 0)
        _callback(data, size);
    return size;
}
