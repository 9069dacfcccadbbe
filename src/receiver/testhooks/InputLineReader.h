#pragma once

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <QString>

// The lines of an input (standard input by default) as they arrive, read on the event loop
// when the input has bytes: no thread waits on it, so nothing is left behind when the reader
// goes, also while a line is still awaited.
class InputLineReader : public QObject
{
    Q_OBJECT

public:
    explicit InputLineReader(int fd, QObject* parent = nullptr);
    ~InputLineReader() override;

    bool atEnd() const { return _atEnd; }

signals:
    // Without its line break; the last line counts also when the input ends without one.
    void lineRead(const QString& line);
    // The input has ended (or cannot be read); no line comes after.
    void finished();

private:
    void readAvailable();
    void end();

    int _fd;
    QSocketNotifier* _notifier = nullptr;
    QByteArray _partial;
    bool _atEnd = false;
};
