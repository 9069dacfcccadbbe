#pragma once

#include <QObject>
#include <QString>

// The screen dimmer: at most one at a time, with the shared busy indicator and an optional
// message above it. Static, as there is one screen; the window's overlay follows changed().
class LoadingAnimation : public QObject
{
    Q_OBJECT

public:
    // Dims with the message (none: the dimmer and the busy indicator only). No change while
    // the screen is already dimmed: the message shown stays.
    static void dimScreen(const QString& message = {});
    // Safe when nothing is dimmed.
    static void undimScreen();

    static bool isDimmed();
    // The message of the current dimming; empty when there is none.
    static QString message();

    // The style name the message label is given when it is created (at the first dimming
    // with a message); a later change does not restyle a label that exists.
    static QString labelStyleName();
    static void setLabelStyleName(const QString& styleName);
    // The message label's style, fixed when it was created; empty before.
    static QString messageLabelStyleName();
    static bool hasMessageLabel();

    // Back to the state at start (tests).
    static void reset();

    static LoadingAnimation* instance();

signals:
    void changed();

private:
    LoadingAnimation() = default;

    bool _dimmed = false;
    QString _message;
    QString _labelStyleName;
    bool _labelCreated = false;
    QString _messageLabelStyleName;
};
