#pragma once

#include <QObject>
#include <QStringList>

#include <functional>

#include <unistd.h>

class Bootstrap;
class InputLineReader;
class QQuickItem;

// Lets a script drive the real window through standard input, one command a line, each
// answered on standard output with "ok ..." or "error: ...". Only with --test-hooks:
//   wait NAME [PROPERTY=VALUE|PROPERTY~PART] [TIMEOUT_MS]
//                                             an item named NAME shows (with that value, or
//                                             a value holding PART; the name may have
//                                             spaces); "fatalMessage" waits
//                                             for the painted fatal message
//   click NAME                                a mouse click at the item's centre (the
//                                             name is the rest of the line)
//   type NAME TEXT                            focus the item and type TEXT (not echoed)
//   key NAME KEY                              a key press (Return, Escape, Tab) on the item
//   shot FILE                                 a PNG of what the window (or fatal message) shows
//   dim [MESSAGE] | undim                     the dimmer
//   frame                                     the next frame drawn: "ok MS", its time since
//                                             the start
//   screen                                    the id of the screen that shows
//   close                                     close the window, as its close button does
//   quit                                      the exit sequence
// Events are told as they happen: "event firstFrame MS", "event screen ID", and
// "event alert TITLE" for each alert that comes up (a script cannot wait for one that
// closes again at once, as a short download's progress does).
class UiTestHooks : public QObject
{
    Q_OBJECT

public:
    // Commands come from input, answers and events go to output (standard input and output
    // of the program).
    explicit UiTestHooks(Bootstrap& bootstrap, int input = STDIN_FILENO, int output = STDOUT_FILENO,
                         QObject* parent = nullptr);
    ~UiTestHooks() override;

    void attach();

    // The first visible item named so at or below the item; null when there is none.
    static QQuickItem* findVisibleItem(QQuickItem* item, const QString& name);

private:
    void watchAlerts();
    void onLine(const QString& line);
    struct FrameWait
    {
        QMetaObject::Connection connection;
        int frames = 0;
        bool done = false;
    };

    void sendInput(const QString& line, const QStringList& words);
    void afterDrawnFrame(const std::function<void()>& action);
    void replyAfterFrame();
    void resume();
    void runWait(const QStringList& words, qint64 deadline);
    QQuickItem* findItem(const QString& name) const;
    void reply(const QString& text);

    Bootstrap& _bootstrap;
    InputLineReader* _reader;
    int _output;
    QStringList _queue;
    bool _busy = false;
    bool _watchingAlerts = false;
    QString _alertShown;
};
