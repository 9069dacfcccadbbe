// The remote home screen's QML on its view model: the named controls, and real clicks on them
// steering a remote connection over the in-memory media server.
#include "RemoteHomeFixture.h"
#include "tests/support/WindowShots.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>

// Each test loads HomeView.qml from the resources into its own window, with the fixture's view
// model as its viewModel property. Controls are found by object name in the tree of visible items,
// and clicks are mouse events at their centre. A click travels through QML and view model to the
// in-memory server; the tests then read the server's fields and, once the bindings have caught up,
// the controls themselves. The plugins are linked statically, so they must be imported here for
// the engine to find their modules.
Q_IMPORT_QML_PLUGIN(Tessavo_Shared_ThemePlugin)
Q_IMPORT_QML_PLUGIN(Tessavo_Remote_ViewsPlugin)

using H = RemoteConnectionHarness;

namespace {

// Walks the tree depth first, a parent before its children, so the results come in tree order. An
// item under a hidden parent counts as not visible, so controls in hidden parts are left out.
void collect(QQuickItem* item, const QString& name, QList<QQuickItem*>* found)
{
    if (item->objectName() == name && item->isVisible())
        found->append(item);
    for (QQuickItem* child : item->childItems())
        collect(child, name, found);
}

} // namespace

class TestRemoteHomeView : public QObject
{
    Q_OBJECT

private:
    // Members are destroyed from the last to the first, so this order of declaration gives the
    // same teardown as cleanup(): item, window, engine, fixture.
    std::unique_ptr<RemoteHomeFixture> f;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QQuickItem> home;

    QList<QQuickItem*> all(const QString& name) const
    {
        QList<QQuickItem*> found;
        collect(window->contentItem(), name, &found);
        return found;
    }
    // Null when no visible item has the name, which the tests use as the check itself.
    QQuickItem* one(const QString& name) const { return all(name).value(0); }
    // The control of that name in the row that shows the user's name.
    QQuickItem* inRow(const QString& userName, const QString& name) const
    {
        for (QQuickItem* label : all("lblConnectionName")) {
            if (label->property("text").toString() != userName)
                continue;
            QQuickItem* row = label;
            // Climbs from the label to the nearest ancestor with a non-null "row" property. Items
            // without that property give an invalid value, which also counts as null, so the climb
            // passes them.
            while (row && row->property("row").isNull())
                row = row->parentItem();
            QList<QQuickItem*> found;
            if (row)
                collect(row, name, &found);
            // Only the first label with the user's name is followed. The result is null if its row
            // has no visible control of that name.
            return found.value(0);
        }
        return nullptr;
    }
    // With TESSAVO_SCREENSHOTS naming a folder, the window as it looks now goes there as a PNG.
    void shoot(const QString& name)
    {
        QCoreApplication::processEvents(); // grabbing draws the window; first take what is posted
        QVERIFY(WindowShots::shoot(*window, name));
    }
    // A null item fails the test, but QVERIFY leaves only this helper: the calling test still runs
    // its next lines.
    void click(QQuickItem* item)
    {
        QVERIFY(item);
        // The centre is worked out in the item's own coordinates and then mapped to the window's.
        // A 40 by 20 button placed at (100, 50) is clicked at (120, 60).
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, centre.toPoint());
        // First the server finishes the traffic the click caused, then posted events are handled,
        // so callers see both effects.
        f->h.server.settle();
        QCoreApplication::processEvents();
    }

private slots:
    void init()
    {
        f = std::make_unique<RemoteHomeFixture>();
        QVERIFY(f->start());
        engine = std::make_unique<QQmlEngine>();
        engine->addImportPath(u"qrc:/"_qs);
        // Compiled synchronously, so that isReady() can be asked on the next line without waiting
        // for a signal.
        QQmlComponent component(engine.get(), QUrl(u"qrc:/Tessavo/Remote/Views/HomeView.qml"_qs),
                                QQmlComponent::PreferSynchronous);
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        // The view model is passed in at creation, so bindings find it at their first evaluation.
        QObject* made = component.createWithInitialProperties(
            {{u"viewModel"_qs, QVariant::fromValue(f->model.get())}});
        QVERIFY2(made, qPrintable(component.errorString()));
        home.reset(qobject_cast<QQuickItem*>(made));
        window = std::make_unique<QQuickWindow>();
        window->resize(420, 560);
        // This sets only the visual parent; the unique_ptr remains the owner, which is why
        // cleanup() deletes the item before the window.
        home->setParentItem(window->contentItem());
        // A plain QQuickWindow does not size the items put into it, so the root gets its size by
        // hand.
        home->setSize(window->size());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void cleanup()
    {
        // The item goes before its window, both before the engine, and the fixture last, because
        // the bindings read its view model.
        home.reset();
        window.reset();
        engine.reset();
        f.reset();
    }

    void showsTheNamedControlsAndNoMicrophone()
    {
        for (const QString& name : {u"btnAccount"_qs, u"btnMore"_qs, u"lblOutgoingAudio"_qs,
                                    u"vuMeter"_qs, u"lblIncomingAudio"_qs, u"vuMeterIncoming"_qs,
                                    u"lblConnectedUsers"_qs, u"lConnections"_qs, u"lblStatus"_qs})
            QVERIFY2(one(name), qPrintable(name));
        QCOMPARE(one(u"lblTitle"_qs)->property("text").toString(), u"Tessavo Remote"_qs);
        QVERIFY(one(u"lblStatus"_qs)
                    ->property("text")
                    .toString()
                    .endsWith(u"  |  Remote control socket disabled"_qs));
        // Two empty rows, nothing to press in them.
        QTRY_COMPARE(all(u"lblConnectionName"_qs).size(), 2);
        for (QQuickItem* tx : all(u"btnTX"_qs))
            QVERIFY(!tx->isEnabled());
        shoot(u"remote-home-nobody"_qs);
    }

    void clicksSteerTheReceiver()
    {
        QVERIFY(f->receiverAllows({H::ADA, H::BEN, H::CLEO}));
        f->h.field(CP::PROPERTY_RECEIVER_ACTIVITY_LEVEL, 45);
        f->h.fieldActive(CP::PROPERTY_ACTIVITY_LEVEL, 70);
        QTRY_VERIFY(inRow(u"Ben Field"_qs, u"btnTX"_qs));
        QVERIFY(inRow(u"Ben Field"_qs, u"btnTX"_qs)->property("checked").toBool());
        // The meters take over new levels on a frame tick, so one frame has to pass before the
        // picture.
        f->frames.frame();
        shoot(u"remote-home-three-users"_qs);

        click(inRow(u"Ben Field"_qs, u"btnTX"_qs));
        QVERIFY(!f->h.active(CP::PROPERTY_ACTIVE_OUTGOING).toString().contains(H::cue(H::BEN)));
        QTRY_VERIFY(!inRow(u"Ben Field"_qs, u"btnTX"_qs)->property("checked").toBool());
        shoot(u"remote-home-cue-off"_qs);
        // The cue press put nobody on air.
        QCOMPARE(f->h.active(CP::PROPERTY_ACTIVE_INCOMING).toString(), H::ADA);

        click(inRow(u"Ben Field"_qs, u"lblConnectionName"_qs));
        QCOMPARE(f->h.active(CP::PROPERTY_ACTIVE_INCOMING).toString(), H::BEN);
        // Rows count from 0 in order of admission: Ada is 0, Ben 1 and Cleo 2.
        QTRY_COMPARE(one(u"lConnections"_qs)->property("currentIndex").toInt(), 1);
        shoot(u"remote-home-second-on-air"_qs);

        click(inRow(u"Ben Field"_qs, u"btnMuteChannel"_qs));
        QVERIFY(f->row(1)->slot()->blnMute());

        click(inRow(u"Ben Field"_qs, u"btnClose"_qs));
        QVERIFY(
            f->h.remoteWrites().contains(CP::PROPERTY_CHANNEL_CONTROL + u"=REMOVE "_qs + H::BEN));
        // With Ben gone no label shows his name, so inRow() returns null.
        QTRY_VERIFY(!inRow(u"Ben Field"_qs, u"btnClose"_qs));
    }

    void moreMenuOffersVersionAndUpdates()
    {
        click(one(u"btnMore"_qs));
        // A menu is a popup and not an item in the visual tree, so it is looked up among the
        // QObject children and not with one().
        QObject* menu = home->findChild<QObject*>(u"moreMenu"_qs);
        QVERIFY(menu);
        // "opened" turns true only once the menu has finished opening, hence the wait.
        QTRY_VERIFY(menu->property("opened").toBool());
        QCOMPARE(menu->property("count").toInt(), 2);
        shoot(u"remote-home-more-menu"_qs);
    }
};

QTEST_MAIN(TestRemoteHomeView)
#include "tst_remotehomeview.moc"
