#include "UiTestHooks.h"

#include "InputLineReader.h"

#include "receiver/views/Bootstrap.h"
#include "receiver/views/FatalMessageWindow.h"
#include "receiver/views/Main.h"
#include "shared/controls/AlertPresenterModel.h"
#include "shared/utils/LoadingAnimation.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {
// The name that waits for the painted fatal message instead of an item.
const QString FATAL_MESSAGE = u"fatalMessage"_s;
constexpr int FRAME_WAIT_LIMIT_MS = 1000;

QElapsedTimer& sinceStart()
{
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer;
}

Qt::Key keyNamed(const QString& name)
{
    if (name == u"Return"_s)
        return Qt::Key_Return;
    if (name == u"Escape"_s)
        return Qt::Key_Escape;
    if (name == u"Tab"_s)
        return Qt::Key_Tab;
    return Qt::Key_unknown;
}
} // namespace

QQuickItem* UiTestHooks::findVisibleItem(QQuickItem* item, const QString& name)
{
    if (!item)
        return nullptr;
    if (item->objectName() == name && item->isVisible())
        return item;
    const QList<QQuickItem*> children = item->childItems();
    for (QQuickItem* child : children) {
        if (QQuickItem* found = findVisibleItem(child, name))
            return found;
    }
    return nullptr;
}

UiTestHooks::UiTestHooks(Bootstrap& bootstrap, int input, int output, QObject* parent)
    : QObject(parent), _bootstrap(bootstrap), _reader(new InputLineReader(input, this)),
      _output(output)
{
    sinceStart();
    // Each line after the last one's work has returned, as a script's lines come one by one.
    connect(_reader, &InputLineReader::lineRead, this, &UiTestHooks::onLine, Qt::QueuedConnection);
}

UiTestHooks::~UiTestHooks() = default;

void UiTestHooks::attach()
{
    connect(&_bootstrap, &Bootstrap::firstFrame, this, [this] {
        reply(u"event firstFrame %1"_s.arg(sinceStart().elapsed()));
        watchAlerts();
    });
    connect(&_bootstrap, &Bootstrap::fatal, this,
            [this](const QString&) { reply(u"event fatal"_s); });
}

void UiTestHooks::watchAlerts()
{
    Main* main = _bootstrap.main();
    if (!main || std::exchange(_watchingAlerts, true))
        return;
    AlertPresenterModel* alerts = main->alertPresenter();
    connect(alerts, &AlertPresenterModel::changed, this, [this, alerts] {
        const QString shown = alerts->isOpen() ? alerts->title() : QString();
        if (shown == std::exchange(_alertShown, shown) || shown.isEmpty())
            return;
        reply(u"event alert "_s + shown);
    });
}

void UiTestHooks::reply(const QString& text)
{
    // After whatever the program wrote to standard output before.
    std::fflush(stdout);
    const QByteArray bytes = (text + u'\n').toUtf8();
    for (qsizetype sent = 0; sent < bytes.size();) {
        const ssize_t wrote =
            ::write(_output, bytes.constData() + sent, size_t(bytes.size() - sent));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return;
        sent += wrote;
    }
}

QQuickItem* UiTestHooks::findItem(const QString& name) const
{
    QQuickView* window = _bootstrap.window();
    return window ? findVisibleItem(window->contentItem(), name) : nullptr;
}

void UiTestHooks::onLine(const QString& line)
{
    if (_busy) {
        _queue.append(line);
        return;
    }
    const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return;
    const QString command = words.first();
    Main* main = _bootstrap.main();
    QQuickView* window = _bootstrap.window();

    if (command == u"wait"_s && words.size() >= 2) {
        qint64 timeout = 10000;
        if (words.size() >= 3 && words.last().toLongLong() > 0 && !words.last().contains(u'=') &&
            !words.last().contains(u'~'))
            timeout = words.last().toLongLong();
        _busy = true;
        runWait(words, QDateTime::currentMSecsSinceEpoch() + timeout);
        return;
    }
    if ((command == u"click"_s || command == u"type"_s || command == u"key"_s) &&
        words.size() >= 2) {
        // What was just shown may not be laid out yet: act on the geometry of a drawn frame,
        // as an operator's click would.
        afterDrawnFrame([this, line, words] { sendInput(line, words); });
        return;
    }
    if (command == u"shot"_s && words.size() >= 2) {
        QImage image;
        if (FatalMessageWindow* fatal = _bootstrap.fatalWindow()) {
            if (QScreen* screen = fatal->screen())
                image = screen->grabWindow(fatal->winId()).toImage();
            if (image.isNull() || image.size() != fatal->size() * fatal->devicePixelRatio())
                image = fatal->render();
        } else if (window) {
            image = window->grabWindow();
        }
        if (image.isNull() || !image.save(words.at(1), "PNG"))
            reply(u"error: cannot write %1"_s.arg(words.at(1)));
        else
            reply(u"ok %1x%2"_s.arg(image.width()).arg(image.height()));
        return;
    }
    if (command == u"dim"_s) {
        LoadingAnimation::dimScreen(line.section(u' ', 1));
        reply(u"ok"_s);
        return;
    }
    if (command == u"undim"_s) {
        LoadingAnimation::undimScreen();
        reply(u"ok"_s);
        return;
    }
    if (command == u"frame"_s) {
        replyAfterFrame();
        return;
    }
    if (command == u"screen"_s) {
        reply(u"ok %1"_s.arg(main ? main->navigator().activeScreenId() : u"none"_s));
        return;
    }
    if (command == u"close"_s) {
        if (_bootstrap.fatalWindow())
            _bootstrap.fatalWindow()->close();
        else if (window)
            window->close();
        reply(u"ok"_s);
        return;
    }
    if (command == u"quit"_s && main) {
        reply(u"ok"_s);
        main->exitSequence();
        return;
    }
    reply(u"error: unknown command %1"_s.arg(command));
}

void UiTestHooks::sendInput(const QString& line, const QStringList& words)
{
    const QString command = words.first();
    QQuickView* window = _bootstrap.window();
    // A click's name is the rest of the line: menu entries are named by their texts.
    const QString name = command == u"click"_s ? words.mid(1).join(u' ') : words.at(1);
    QQuickItem* item = findItem(name);
    if (!item || !window) {
        reply(u"error: no item %1"_s.arg(name));
        return;
    }
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    if (command == u"click"_s || command == u"type"_s) {
        QMouseEvent down(QEvent::MouseButtonPress, centre, window->mapToGlobal(centre),
                         Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &down);
        QMouseEvent up(QEvent::MouseButtonRelease, centre, window->mapToGlobal(centre),
                       Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &up);
    }
    if (command == u"type"_s) {
        item->forceActiveFocus();
        // The typed text replaces what the input holds, as after Ctrl+A.
        QKeyEvent selectAll(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
        QCoreApplication::sendEvent(window, &selectAll);
        const QString text = line.section(u' ', 2);
        for (const QChar c : text) {
            QKeyEvent down(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(window, &down);
            QKeyEvent up(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(window, &up);
        }
    }
    if (command == u"key"_s) {
        item->forceActiveFocus();
        const Qt::Key key = keyNamed(words.value(2));
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &up);
    }
    reply(u"ok"_s);
}

void UiTestHooks::afterDrawnFrame(const std::function<void()>& action)
{
    QQuickView* window = _bootstrap.window();
    if (!window || !window->isExposed()) {
        action();
        return;
    }
    _busy = true;
    auto state = std::make_shared<FrameWait>();
    auto finish = [this, action, state] {
        if (std::exchange(state->done, true))
            return;
        disconnect(state->connection);
        action();
        resume();
    };
    // The second swap is of a frame polished after the request; a window that draws nothing
    // more goes on after a second.
    state->connection = connect(
        window, &QQuickWindow::frameSwapped, this,
        [window, state, finish] {
            if (++state->frames >= 2)
                finish();
            else
                window->update();
        },
        Qt::QueuedConnection);
    window->update();
    QTimer::singleShot(FRAME_WAIT_LIMIT_MS, this, finish);
}

void UiTestHooks::replyAfterFrame()
{
    QQuickView* window = _bootstrap.window();
    if (!window || !window->isExposed()) {
        reply(u"error: the window draws nothing"_s);
        return;
    }
    _busy = true;
    // Timed where the frame is handed over, which may be the render thread.
    connect(
        window, &QQuickWindow::frameSwapped, this,
        [this] {
            const qint64 drawn = sinceStart().elapsed();
            QMetaObject::invokeMethod(
                this,
                [this, drawn] {
                    reply(u"ok %1"_s.arg(drawn));
                    resume();
                },
                Qt::QueuedConnection);
        },
        static_cast<Qt::ConnectionType>(Qt::DirectConnection | Qt::SingleShotConnection));
    window->update();
}

void UiTestHooks::resume()
{
    _busy = false;
    while (!_busy && !_queue.isEmpty())
        onLine(_queue.takeFirst());
}

void UiTestHooks::runWait(const QStringList& words, qint64 deadline)
{
    // The name runs up to the property test or the timeout: menu entries have spaces.
    auto isTest = [](const QString& word) { return word.contains(u'=') || word.contains(u'~'); };
    qsizetype end = 2;
    while (end < words.size() && !isTest(words.at(end)) &&
           !(end == words.size() - 1 && words.at(end).toLongLong() > 0))
        ++end;
    const QString name = words.mid(1, end - 1).join(u' ');
    QString property;
    QString value;
    bool contains = false;
    if (end < words.size() && isTest(words.at(end))) {
        contains = !words.at(end).contains(u'=');
        const QChar separator = contains ? u'~' : u'=';
        property = words.at(end).section(separator, 0, 0);
        value = words.at(end).section(separator, 1);
    }
    bool matches = false;
    if (name == FATAL_MESSAGE) {
        matches = _bootstrap.fatalWindow() && _bootstrap.fatalWindow()->isExposed();
    } else if (QQuickItem* item = findItem(name)) {
        const QString actual = item->property(qPrintable(property)).toString();
        matches = property.isEmpty() || (contains ? actual.contains(value) : actual == value);
    }
    if (matches || QDateTime::currentMSecsSinceEpoch() >= deadline) {
        reply(matches ? u"ok"_s : u"error: timeout waiting for %1"_s.arg(words.mid(1).join(u' ')));
        resume();
        return;
    }
    QTimer::singleShot(20, this, [this, words, deadline] { runWait(words, deadline); });
}
