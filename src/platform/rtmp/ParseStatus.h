#pragma once

#include <QString>
#include <QtGlobal>

// What a parser of outside bytes says about the input it was given.
enum class ParseStatus
{
    Ok,         // a complete item was read
    Incomplete, // more bytes are needed; give the unconsumed rest again with them
    Bad         // the input breaks the protocol or a limit; the stream cannot go on
};

struct ParseResult
{
    ParseStatus status = ParseStatus::Incomplete;
    qsizetype consumed = 0;
    QString error;

    static ParseResult ok(qsizetype consumed) { return {ParseStatus::Ok, consumed, {}}; }
    static ParseResult incomplete(qsizetype consumed)
    {
        return {ParseStatus::Incomplete, consumed, {}};
    }
    static ParseResult bad(qsizetype consumed, QString error)
    {
        return {ParseStatus::Bad, consumed, std::move(error)};
    }
};
