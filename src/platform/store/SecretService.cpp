/*
 * Turns QtKeychain's asynchronous jobs into calls that return a Result within a time limit.
 * read(), write() and remove() each build a job and hand it over to run(), which waits in a nested
 * event loop and maps the job's error. Other events of the thread are handled during the wait, so
 * unrelated callbacks can run before a call returns.
 */
#include "SecretService.h"

#include "StoreLog.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <memory>

namespace SecretService {

namespace {

// Holds copies of what the job reported, because the job deletes itself after finishing.
struct Outcome
{
    bool finished = false;
    QKeychain::Error error = QKeychain::NoError;
    QString errorText;
    QByteArray data;
};

// Runs the job in a local event loop for at most waitMs. A job that outlives the wait
// finishes on its own later and deletes itself; its result is dropped.
Result run(QKeychain::Job* job, int waitMs, QByteArray* data)
{
    // An event loop needs the application object. The job is never started here, so it would not
    // delete itself.
    if (!QCoreApplication::instance()) {
        delete job;
        return Result::Unavailable;
    }
    auto outcome = std::make_shared<Outcome>();
    QEventLoop loop;
    // With the loop as context, the connection ends when the loop is destroyed on return. A late
    // answer therefore cannot reach the dead loop.
    QObject::connect(job, &QKeychain::Job::finished, &loop, [outcome, &loop](QKeychain::Job* j) {
        outcome->finished = true;
        outcome->error = j->error();
        outcome->errorText = j->errorString();
        // The cast gives null for write and delete jobs, which carry no data back.
        if (auto* reader = qobject_cast<QKeychain::ReadPasswordJob*>(j))
            outcome->data = reader->binaryData();
        loop.quit();
    });
    QTimer::singleShot(waitMs, &loop, &QEventLoop::quit);
    job->setAutoDelete(true);
    job->start();
    // A quit() before exec() is lost, so a job that finished within start() would otherwise wait
    // for the timer. User input is held back so that clicks cannot start new actions in the middle
    // of the call.
    if (!outcome->finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    if (!outcome->finished) {
        qCDebug(lcStore) << "the secret service did not answer within" << waitMs << "ms";
        return Result::Unavailable;
    }
    switch (outcome->error) {
    case QKeychain::NoError:
        // The caller's bytes change on success only.
        if (data)
            *data = outcome->data;
        return Result::Ok;
    case QKeychain::EntryNotFound:
        return Result::NotFound;
    default:
        qCDebug(lcStore) << "the secret service is not usable:" << outcome->errorText;
        return Result::Unavailable;
    }
}

} // namespace

Result read(const QString& service, const QString& key, int waitMs, QByteArray* data)
{
    auto* job = new QKeychain::ReadPasswordJob(service);
    job->setKey(key);
    return run(job, waitMs, data);
}

Result write(const QString& service, const QString& key, const QByteArray& data, int waitMs)
{
    auto* job = new QKeychain::WritePasswordJob(service);
    job->setKey(key);
    job->setBinaryData(data);
    return run(job, waitMs, nullptr);
}

Result remove(const QString& service, const QString& key, int waitMs)
{
    auto* job = new QKeychain::DeletePasswordJob(service);
    job->setKey(key);
    return run(job, waitMs, nullptr);
}

} // namespace SecretService
