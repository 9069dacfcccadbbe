#pragma once

#include <QString>

#include <stdexcept>

// A mistake in the calling code, raised with a fixed message; never shown in normal use.
class ProgrammingError : public std::logic_error
{
public:
    explicit ProgrammingError(const QString& message)
        : std::logic_error(message.toStdString()), _message(message)
    {
    }

    const QString& message() const { return _message; }

private:
    QString _message;
};
