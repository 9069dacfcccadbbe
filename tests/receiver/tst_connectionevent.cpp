/*
 * Checks that a ConnectionEvent cloned through its base class keeps its type, bubbling flag, data
 * and user, and that arguments left out of the constructor mean no bubbling, invalid data and a
 * null user.
 */
#include "receiver/events/ConnectionEvent.h"

#include <QJsonObject>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

class TestConnectionEvent : public QObject
{
    Q_OBJECT
private slots:
    void cloneKeepsEveryField()
    {
        auto user = std::make_shared<ORVUser>(QJsonObject{{u"Id"_s, u"57"_s}});
        const ConnectionEvent event(ConnectionEvent::DISCONNECT, true, 42, user);
        const std::unique_ptr<Event> copy = event.clone();
        const auto* typed = copy->as<ConnectionEvent>();
        QVERIFY(typed);
        QCOMPARE(typed->type(), u"disconnect"_s);
        QCOMPARE(typed->bubbles(), true);
        QCOMPARE(typed->data(), QVariant(42));
        // Compares pointers, so the clone must share the user object, not hold a copy of it.
        QCOMPARE(typed->user(), user);
    }

    void defaultsAreOffAndNone()
    {
        const ConnectionEvent event(ConnectionEvent::LOGGED_OUT);
        QCOMPARE(event.bubbles(), false);
        QVERIFY(!event.data().isValid());
        QCOMPARE(event.user(), nullptr);
        // The user can directly follow the type; the flag must still be off.
        const ConnectionEvent withUser(ConnectionEvent::NEW_CONNECTION,
                                       ORVUser::makeBadUser(u"5"_s, u"1"_s));
        QCOMPARE(withUser.bubbles(), false);
        QCOMPARE(withUser.user()->Name(), u"Bad User"_s);
    }
};

QTEST_GUILESS_MAIN(TestConnectionEvent)
#include "tst_connectionevent.moc"
