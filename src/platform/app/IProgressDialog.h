#pragma once

#include <QString>

// An open dialog that follows a piece of work: its text and bar change as the work goes on.
// Letting it go closes it, unanswered; once one of its buttons was chosen it is closed
// already and going does nothing more.
class IProgressDialog
{
public:
    virtual ~IProgressDialog() = default;

    // done of total; a total of 0 or less shows a bar that does not know its end.
    virtual void setProgress(qint64 done, qint64 total, const QString& text) = 0;
};
