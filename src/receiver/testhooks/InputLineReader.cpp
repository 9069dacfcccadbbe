#include "InputLineReader.h"

#include <QPointer>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {
constexpr qsizetype CHUNK = 4096;
}

InputLineReader::InputLineReader(int fd, QObject* parent) : QObject(parent), _fd(fd)
{
    if (fcntl(_fd, F_GETFD) == -1) {
        // No such input (standard input closed): it has ended before it began.
        _atEnd = true;
        return;
    }
    _notifier = new QSocketNotifier(qintptr(_fd), QSocketNotifier::Read, this);
    connect(_notifier, &QSocketNotifier::activated, this, &InputLineReader::readAvailable);
}

InputLineReader::~InputLineReader() = default;

void InputLineReader::readAvailable()
{
    char buffer[CHUNK];
    // One read per notice: the input said it has bytes, so this read does not wait.
    const ssize_t got = ::read(_fd, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (got <= 0) {
        end();
        return;
    }
    _partial.append(buffer, got);
    // A listener may end us; the lines after that are not told.
    QPointer<InputLineReader> self(this);
    qsizetype start = 0;
    for (qsizetype newline = _partial.indexOf('\n'); newline >= 0 && self;
         newline = _partial.indexOf('\n', start)) {
        const QString line = QString::fromUtf8(_partial.mid(start, newline - start));
        start = newline + 1;
        emit lineRead(line);
    }
    if (self)
        _partial.remove(0, start);
}

void InputLineReader::end()
{
    _atEnd = true;
    _notifier->setEnabled(false);
    QPointer<InputLineReader> self(this);
    if (!_partial.isEmpty())
        emit lineRead(QString::fromUtf8(std::exchange(_partial, {})));
    if (self)
        emit finished();
}
