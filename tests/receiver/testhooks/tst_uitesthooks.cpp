#include "platform/store/EncryptedLocalStore.h"
#include "receiver/testhooks/InputLineReader.h"
#include "receiver/testhooks/UiTestHooks.h"
#include "receiver/views/Bootstrap.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FakeWebApi.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <memory>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {
// Both ends of a pipe, closed with the test.
struct Pipe
{
    int read = -1;
    int write = -1;
    Pipe()
    {
        int ends[2];
        if (::pipe(ends) == 0) {
            read = ends[0];
            write = ends[1];
        }
    }
    ~Pipe()
    {
        closeWrite();
        if (read >= 0)
            ::close(read);
    }
    bool send(const QByteArray& bytes) const
    {
        return ::write(write, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }
    void closeWrite()
    {
        if (write >= 0)
            ::close(std::exchange(write, -1));
    }
    // How many bytes wait in the pipe, unread.
    int pending() const
    {
        int bytes = 0;
        return ::ioctl(read, FIONREAD, &bytes) == 0 ? bytes : -1;
    }
    // What the pipe holds now, without waiting.
    QByteArray drain() const
    {
        ::fcntl(read, F_SETFL, ::fcntl(read, F_GETFL) | O_NONBLOCK);
        QByteArray all;
        char buffer[512];
        for (ssize_t got; (got = ::read(read, buffer, sizeof buffer)) > 0;)
            all.append(buffer, got);
        return all;
    }
};
} // namespace

// The hooks read their commands on the event loop: lines cut anywhere arrive whole, and
// the reader or the hooks going while a line is still awaited leaves nothing behind that
// could touch them later.
class TestUiTestHooks : public QObject
{
    Q_OBJECT

    FakeClock _clock;
    FakeWebApi _webApi;
    QTemporaryDir _profile;
    std::unique_ptr<EncryptedLocalStore> _store;
    std::unique_ptr<Bootstrap> _bootstrap;

private slots:
    void init()
    {
        _store = std::make_unique<EncryptedLocalStore>(_profile.path(), u"Local Store"_s,
                                                       EncryptedLocalStoreOptions{false});
        _bootstrap = std::make_unique<Bootstrap>(
            Bootstrap::Options{_profile.path(), *_store, Bootstrap::Failure::None, {}},
            Main::Parts{_clock, *_store, _webApi, false, {}, {}, {}, {}});
    }
    void cleanup()
    {
        _bootstrap.reset();
        _store.reset();
    }

    void linesArriveWholeWhereverTheInputIsCut_data()
    {
        QTest::addColumn<QByteArrayList>("writes");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("one line a write")
            << QByteArrayList{"wait a\n", "click b\n"} << QStringList{u"wait a"_s, u"click b"_s};
        QTest::newRow("two lines in one write")
            << QByteArrayList{"wait a\nclick b\n"} << QStringList{u"wait a"_s, u"click b"_s};
        QTest::newRow("a line cut in three") << QByteArrayList{"cl", "ick menuEntry_Log", " out\n"}
                                             << QStringList{u"click menuEntry_Log out"_s};
        QTest::newRow("the last line without its break")
            << QByteArrayList{"screen\nqu", "it"} << QStringList{u"screen"_s, u"quit"_s};
        QTest::newRow("an empty line") << QByteArrayList{"\n"} << QStringList{QString()};
    }
    void linesArriveWholeWhereverTheInputIsCut()
    {
        QFETCH(QByteArrayList, writes);
        QFETCH(QStringList, lines);
        Pipe input;
        InputLineReader reader(input.read);
        QSignalSpy read(&reader, &InputLineReader::lineRead);
        QSignalSpy finished(&reader, &InputLineReader::finished);
        for (const QByteArray& bytes : writes) {
            QVERIFY(input.send(bytes));
            // Each write is read before the next comes, as a script's lines are.
            QTRY_COMPARE(input.pending(), 0);
        }
        input.closeWrite();
        QTRY_COMPARE(finished.size(), 1);
        QStringList got;
        for (const QList<QVariant>& arguments : read)
            got << arguments.at(0).toString();
        QCOMPARE(got, lines);
        QVERIFY(reader.atEnd());
    }

    void aClosedInputHasEndedAtOnce()
    {
        Pipe input;
        const int fd = ::dup(input.read);
        ::close(fd);
        InputLineReader reader(fd);
        QVERIFY(reader.atEnd());
    }

    // The commands answer on the output, each on its own line.
    void commandsAreAnswered()
    {
        Pipe input;
        Pipe output;
        UiTestHooks hooks(*_bootstrap, input.read, output.write);
        hooks.attach();
        QVERIFY(input.send("screen\nbogus\n"));
        QByteArray answers;
        QTRY_VERIFY((answers += output.drain()).count('\n') >= 2);
        QCOMPARE(answers, "ok none\nerror: unknown command bogus\n"_ba);
    }

    // The program ends, and its hooks with it, while a script is still connected and silent:
    // a line written afterwards reaches nothing.
    void hooksGoneWhileTheReaderWaits()
    {
        Pipe input;
        Pipe output;
        auto hooks = std::make_unique<UiTestHooks>(*_bootstrap, input.read, output.write);
        hooks->attach();
        QVERIFY(input.send("screen\n"));
        QByteArray answer;
        QTRY_COMPARE(answer += output.drain(), "ok none\n"_ba);
        hooks.reset();
        QVERIFY(input.send("screen\n"));
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
        // Nothing reads the input any more: the line is still in the pipe, and unanswered.
        QCOMPARE(input.pending(), 7);
        QCOMPARE(output.drain(), QByteArray());
    }
};

QTEST_MAIN(TestUiTestHooks)
#include "tst_uitesthooks.moc"
