/*
 * Walks one message body from front to back, turning big-endian fields into numbers, byte views
 * and text. Each read first tests for an earlier error, then for enough input, and moves the
 * position only on success, so a chain of reads stops at the first failure. Text and binary reads
 * also draw on a byte budget, and the costs measured between begin() and end() let reach() charge
 * a reference as if its target had been read again.
 */
#include "AmfCursor.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

AmfCursor::AmfCursor(const QByteArray& data, const AmfLimits& limits)
    : _input(data), _data(_input), _limits(limits)
{
    // Recorded at position 0; as reads test failed() first, nothing of an oversized message is
    // decoded.
    if (data.size() > limits.maxMessageBytes) {
        fail(AmfDecodeError::Kind::Limit, QStringLiteral("message of %1 bytes exceeds %2")
                                              .arg(data.size())
                                              .arg(limits.maxMessageBytes));
    }
}

bool AmfCursor::fail(AmfDecodeError::Kind kind, const QString& message)
{
    // Later failures must not hide the first one, whose _pos still points at the field that could
    // not be read.
    if (!_error.isError())
        _error = {kind, _pos, message};
    return false;
}

bool AmfCursor::truncated(const QString& what)
{
    return fail(AmfDecodeError::Kind::Truncated, QStringLiteral("input ends inside ") + what);
}

bool AmfCursor::readU8(quint8& out)
{
    if (failed())
        return false;
    if (remaining() < 1)
        return truncated(QStringLiteral("a value"));
    out = static_cast<quint8>(_data[_pos++]);
    return true;
}

bool AmfCursor::readU16(quint16& out)
{
    if (failed())
        return false;
    if (remaining() < 2)
        return truncated(QStringLiteral("a 16-bit field"));
    out = qFromBigEndian<quint16>(_data.data() + _pos);
    _pos += 2;
    return true;
}

bool AmfCursor::readU32(quint32& out)
{
    if (failed())
        return false;
    if (remaining() < 4)
        return truncated(QStringLiteral("a 32-bit field"));
    out = qFromBigEndian<quint32>(_data.data() + _pos);
    _pos += 4;
    return true;
}

bool AmfCursor::readS16(qint16& out)
{
    quint16 raw = 0;
    if (!readU16(raw))
        return false;
    // Reinterprets the two's complement bits: FF FF is read as 65535 and becomes -1.
    out = static_cast<qint16>(raw);
    return true;
}

bool AmfCursor::readDouble(double& out)
{
    if (failed())
        return false;
    if (remaining() < 8)
        return truncated(QStringLiteral("a double"));
    const quint64 bits = qFromBigEndian<quint64>(_data.data() + _pos);
    std::memcpy(&out, &bits, sizeof out);
    _pos += 8;
    return true;
}

bool AmfCursor::readBytes(qsizetype size, QByteArrayView& out, const QString& what)
{
    if (failed())
        return false;
    if (size > _limits.maxStringBytes) {
        return fail(AmfDecodeError::Kind::Limit, QStringLiteral("%1 of %2 bytes exceeds %3")
                                                     .arg(what)
                                                     .arg(size)
                                                     .arg(_limits.maxStringBytes));
    }
    if (remaining() < size)
        return truncated(QStringLiteral("%1 of %2 bytes").arg(what).arg(size));
    // Charged last, so bytes that are over the string limit or not there never count against the
    // budget.
    if (!spendBytes(size))
        return false;
    // A view into the cursor's buffer, not a copy; it must not outlive that buffer.
    out = _data.sliced(_pos, size);
    _pos += size;
    return true;
}

bool AmfCursor::readUtf8(qsizetype size, QString& out, const QString& what)
{
    QByteArrayView bytes;
    if (!readBytes(size, bytes, what))
        return false;
    // Invalid UTF-8 does not fail; Qt puts replacement characters in its place.
    out = QString::fromUtf8(bytes);
    return true;
}

bool AmfCursor::spendValue()
{
    if (failed())
        return false;
    // Counts first, so with a limit of 3 the fourth value fails.
    if (++_values > _limits.maxValues) {
        return fail(AmfDecodeError::Kind::Limit,
                    QStringLiteral("more than %1 values in one message").arg(_limits.maxValues));
    }
    return true;
}

bool AmfCursor::spendBytes(qsizetype size)
{
    if (failed())
        return false;
    // Comparing with what is left avoids overflow in _bytes + size. With 90 of 100 spent, 10
    // passes and 11 fails.
    if (size > _limits.maxBytes - _bytes) {
        return fail(AmfDecodeError::Kind::Limit,
                    QStringLiteral("more than %1 bytes of text and data in one message")
                        .arg(_limits.maxBytes));
    }
    _bytes += size;
    return true;
}

bool AmfCursor::enter()
{
    if (failed())
        return false;
    // A refused enter() leaves _depth alone, so only a successful one may be paired with leave().
    if (_depth >= _limits.maxDepth) {
        return fail(AmfDecodeError::Kind::Limit,
                    QStringLiteral("values nested deeper than %1").arg(_limits.maxDepth));
    }
    ++_depth;
    _deepest = std::max(_deepest, _depth);
    return true;
}

AmfCursor::Mark AmfCursor::begin()
{
    const Mark start = mark();
    // Measures this value alone; the outer watermark waits in start.
    _deepest = _depth;
    return start;
}

AmfCursor::Cost AmfCursor::end(const Mark& start)
{
    const Cost cost{_values - start.values, _bytes - start.bytes, _deepest - start.depth};
    // Gives the outer measurement its watermark back. Begun at depth 2 with deepest 5, a value
    // reaching depth 4 has height 2, and _deepest returns to 5. Nested pairs must therefore close
    // innermost first.
    _deepest = std::max(_deepest, start.deepest);
    return cost;
}

bool AmfCursor::reach(const Cost& cost)
{
    if (failed())
        return false;
    // At depth 60 with a limit of 64, height 4 passes and 5 fails.
    if (_depth + cost.height > _limits.maxDepth) {
        return fail(AmfDecodeError::Kind::Limit,
                    QStringLiteral("reference nests values deeper than %1").arg(_limits.maxDepth));
    }
    // An enclosing begin() and end() pair must see the referenced height too, or references to
    // references would hide their depth.
    _deepest = std::max(_deepest, _depth + cost.height);
    if (cost.values > _limits.maxValues - _values) {
        return fail(AmfDecodeError::Kind::Limit,
                    QStringLiteral("references reach more than %1 values in one message")
                        .arg(_limits.maxValues));
    }
    _values += cost.values;
    return spendBytes(cost.bytes);
}
