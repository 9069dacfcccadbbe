#pragma once

#include "AmfDecodeError.h"
#include "AmfLimits.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The read position of the AMF decoders over one message body, with the limits, what has been
// spent of them and the first error. AMF0 and AMF3 readers share one cursor when a value
// switches to AMF3, so the budget and the nesting depth carry across the switch.
class AmfCursor
{
public:
    // What a complete value cost, so that each reference to it costs the same again.
    struct Cost
    {
        qsizetype values = 0;
        qsizetype bytes = 0;
        int height = 0; // nesting below the value itself
    };
    struct Mark
    {
        qsizetype values = 0;
        qsizetype bytes = 0;
        int depth = 0;
        int deepest = 0;
    };

    // Keeps a (shared) copy of the bytes, so a reader never outlives its input.
    AmfCursor(const QByteArray& data, const AmfLimits& limits);

    const AmfLimits& limits() const { return _limits; }
    qsizetype position() const { return _pos; }
    qsizetype remaining() const { return _data.size() - _pos; }
    bool atEnd() const { return _pos >= _data.size(); }
    bool failed() const { return _error.isError(); }
    const AmfDecodeError& error() const { return _error; }

    // Records the first error; always returns false so callers can `return fail(...)`.
    bool fail(AmfDecodeError::Kind kind, const QString& message);
    bool truncated(const QString& what);
    bool malformed(const QString& message)
    {
        return fail(AmfDecodeError::Kind::Malformed, message);
    }

    bool readU8(quint8& out);
    bool readU16(quint16& out);
    bool readU32(quint32& out);
    bool readS16(qint16& out);
    bool readDouble(double& out);
    // Raw bytes (or UTF-8 text) of a length read from the input, checked against the limits.
    bool readBytes(qsizetype size, QByteArrayView& out, const QString& what);
    bool readUtf8(qsizetype size, QString& out, const QString& what);

    // A value was read; fails when the message holds more than maxValues.
    bool spendValue();
    bool spendBytes(qsizetype size);
    // Entering and leaving a nested value.
    bool enter();
    void leave() { --_depth; }

    Mark mark() const { return {_values, _bytes, _depth, _deepest}; }
    // Cost of what was read since begin(); begin() also restarts the depth watermark.
    Mark begin();
    Cost end(const Mark& start);
    // A reference to a value of that cost: spend it again and check the depth it reaches.
    bool reach(const Cost& cost);

private:
    QByteArray _input;
    QByteArrayView _data;
    AmfLimits _limits;
    qsizetype _pos = 0;
    qsizetype _values = 0;
    qsizetype _bytes = 0;
    int _depth = 0;
    int _deepest = 0;
    AmfDecodeError _error;
};
