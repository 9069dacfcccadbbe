#pragma once

#include <QObject>
#include <QThread>

#include <functional>

// The thread that recordings encode and write their files on, so that a slow or failing disk
// never holds up their callers. Work runs in the order it was given. Ending the thread first
// completes all the work given before, so no recording is cut short when the program ends:
// it outlives the recordings that use it.
class RecordingThread final
{
public:
    RecordingThread();
    // Waits for the disk: every file handed to the thread is complete when this returns.
    ~RecordingThread();
    RecordingThread(const RecordingThread&) = delete;
    RecordingThread& operator=(const RecordingThread&) = delete;

    QThread* thread() { return &_thread; }
    // Runs work on the thread after everything given before it.
    void post(std::function<void()> work);

private:
    QThread _thread;
    // Lives on the thread: what posted work is queued to.
    QObject _queue;
};
