#include "RecordingThread.h"

RecordingThread::RecordingThread()
{
    _thread.setObjectName(QStringLiteral("recorder"));
    _queue.moveToThread(&_thread);
    _thread.start(QThread::LowPriority);
}

RecordingThread::~RecordingThread()
{
    // Quitting at once would drop what is still queued: quit after it instead.
    post([] { QThread::currentThread()->quit(); });
    _thread.wait();
}

void RecordingThread::post(std::function<void()> work)
{
    QMetaObject::invokeMethod(&_queue, std::move(work));
}
