/*
 * Checks the registry behind ServiceLocator (lookup by type, refusal of a second or wrongly typed
 * instance, removal) and that Platform refuses to be constructed. The services are stack objects
 * of the test functions and the registry hands back their addresses, so cleanup() takes out both
 * keys used here after each test. A refusal is a thrown ProgrammingError, which errorOf() turns
 * into text to compare in full.
 */
#include "shared/utils/Platform.h"
#include "shared/utils/ServiceLocator.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

// Outside any namespace, so their text forms are their plain names.
class IGreeter
{
public:
    virtual ~IGreeter() = default;
    virtual QString greet() const = 0;
};

class Greeter : public IGreeter
{
public:
    explicit Greeter(QString word) : _word(std::move(word)) {}
    QString greet() const override { return _word; }

private:
    QString _word;
};

class Stranger
{
public:
    // The virtual destructor makes the class polymorphic, so its runtime type can be examined
    // although it shares no base with IGreeter.
    virtual ~Stranger() = default;
};

namespace {

// Gives an empty string when the call returns normally, so a refusal that does not happen fails
// the comparison. Exceptions of other types pass through.
QString errorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const ProgrammingError& error) {
        return error.message();
    }
    return {};
}

} // namespace

class TestServiceRegistry : public QObject
{
    Q_OBJECT
private slots:
    void cleanup()
    {
        // Qt Test runs this even after a failed QCOMPARE has left the test early, so no pointer to
        // a dead stack object reaches the next test.
        ServiceLocator::removeService<IGreeter>();
        ServiceLocator::removeService<Greeter>();
    }

    void aServiceIsFoundByItsType()
    {
        Greeter greeter(u"hello"_s);
        QCOMPARE(ServiceLocator::getService<IGreeter>(), nullptr);
        ServiceLocator::addService<IGreeter>(&greeter);
        QCOMPARE(ServiceLocator::getService<IGreeter>(), &greeter);
        QCOMPARE(ServiceLocator::getService<IGreeter>()->greet(), u"hello"_s);
        // Registered under the interface, not under the class.
        QCOMPARE(ServiceLocator::getService<Greeter>(), nullptr);

        ServiceLocator::removeService<IGreeter>();
        QCOMPARE(ServiceLocator::getService<IGreeter>(), nullptr);
        ServiceLocator::removeService<IGreeter>(); // nothing left: nothing happens
    }

    void aSecondInstanceIsRefusedAndTheFirstStays()
    {
        Greeter first(u"first"_s);
        Greeter second(u"second"_s);
        ServiceLocator::addService<IGreeter>(&first);
        QCOMPARE(errorOf([&] { ServiceLocator::addService<IGreeter>(&second); }),
                 u"A service of type IGreeter has already been defined; "
                 "you must remove the previous instance before adding a new one"_s);
        // A refusal must leave the registry as it was; second gets in only after a removal.
        QCOMPARE(ServiceLocator::getService<IGreeter>(), &first);

        ServiceLocator::removeService<IGreeter>();
        ServiceLocator::addService<IGreeter>(&second);
        QCOMPARE(ServiceLocator::getService<IGreeter>(), &second);
    }

    void anInstanceOfAnotherTypeIsRefused()
    {
        Stranger stranger;
        QCOMPARE(errorOf([&] { ServiceLocator::addService<IGreeter>(&stranger); }),
                 u"Stranger is not a valid instance of "
                 "IGreeter"_s);
        // The cast gives the null a type that does implement IGreeter, so it is refused for being
        // null alone.
        QCOMPARE(
            errorOf([] { ServiceLocator::addService<IGreeter>(static_cast<Greeter*>(nullptr)); }),
            u"null is not a valid instance of IGreeter"_s);
        QCOMPARE(ServiceLocator::getService<IGreeter>(), nullptr);

        // Known only through another interface, yet really one: accepted.
        Greeter greeter(u"hi"_s);
        IGreeter* asInterface = &greeter;
        // The pointer's static type is the base class, so the match must come from the object's
        // runtime type.
        ServiceLocator::addService<Greeter>(asInterface);
        QCOMPARE(ServiceLocator::getService<Greeter>(), &greeter);
    }

    void platformIsStatic()
    {
        QCOMPARE(errorOf([] { Platform platform; }),
                 u"Error: Platform is a static class and cannot be instanced!"_s);
#if defined(Q_OS_LINUX)
        QVERIFY(!Platform::isWindows() && !Platform::isMac() && !Platform::isIOS());
        // Linux is a desktop here: the tray and updates exist on it.
        QVERIFY(Platform::isDesktop());
#endif
    }
};

QTEST_GUILESS_MAIN(TestServiceRegistry)
#include "tst_serviceregistry.moc"
