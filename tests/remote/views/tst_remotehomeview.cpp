// The remote home screen's QML on its view model: the named controls, and real clicks on them
// steering a remote connection over the in-memory media server.
#include "RemoteHomeFixture.h"
#include "tests/receiver/views/BuiltTheme.h"
#include "tests/receiver/views/HomeWindowSizes.h"
#include "tests/support/WindowFixture.h"

#include "receiver/Preferences.h"
#include "receiver/controls/ConnectionListModel.h"
#include "shared/utils/DropdownListManager.h"

#include <QDir>
#include <QHash>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtMath>
#include <QtQml/QQmlExtensionPlugin>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

// Shows HomeView.qml in a real window over the fixture's view model and checks it from both ends.
// Clicks on controls, found by object name, must come out as writes on the in-memory server or as
// changes in the slots, and what the fixture writes as the receiver must come out in the controls.
// Colours are judged from grabbed images, so a grab has to follow the last state change. Server
// traffic and QML updates are both deferred, which is why the helpers settle the server and run
// the event loop before a check.
Q_IMPORT_QML_PLUGIN(Tessavo_Shared_ThemePlugin)
Q_IMPORT_QML_PLUGIN(Tessavo_Shared_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Tessavo_Remote_ViewsPlugin)
Q_IMPORT_QML_PLUGIN(Tessavo_Common_ControlsPlugin)

using H = RemoteConnectionHarness;

namespace {

// Walks the visual tree depth first, parents before children, so the first hit is the outermost or
// earliest one. isVisible() is also false below a hidden parent, so a hidden control counts as
// absent, and the tests use that to check that something is not offered.
void collect(QQuickItem* item, const QString& name, QList<QQuickItem*>* found)
{
    if (item->objectName() == name && item->isVisible())
        found->append(item);
    for (QQuickItem* child : item->childItems())
        collect(child, name, found);
}

// The colour most of the area shows: behind a label, its background.
QColor dominant(const QImage& image, const QRect& area)
{
    QHash<QRgb, int> counts;
    // The bounds are inclusive, as QRect::bottom() is top + height - 1. The area has to lie inside
    // the image. Alpha is forced to opaque, so that pixels differing in nothing but alpha count as
    // one colour.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000u];
    }
    QRgb best = 0;
    // Starting below zero lets the first colour win whatever its count. An empty area leaves best
    // at 0, which comes back as black. On a tie the hash's order decides.
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    }
    return QColor::fromRgb(best);
}

// The contrast ratio of two colours, from 1 (the same) to 21 (black on white).
double contrast(const QColor& a, const QColor& b)
{
    // Relative luminance as WCAG defines it: each sRGB channel is made linear, then weighted. The
    // weights add up to 1, so black gives 0 and white gives 1.
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // Taking the larger value on top makes the order of the arguments irrelevant. White on black
    // is (1 + 0.05) / (0 + 0.05) = 21; the grey #949494 on white has a luminance near 0.296, so
    // 1.05 / 0.346 gives about 3.03.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool near(const QColor& a, const QColor& b)
{
    // The tolerance holds per channel and alpha is left out: a red of 100 matches 112 but not 113,
    // however close green and blue are.
    return qAbs(a.red() - b.red()) <= 12 && qAbs(a.green() - b.green()) <= 12 &&
           qAbs(a.blue() - b.blue()) <= 12;
}

QRect sceneRect(QQuickItem* item)
{
    // Scene coordinates serve as pixel positions in a grabbed image, which holds at a device pixel
    // ratio of 1.
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toRect();
}

} // namespace

class TestRemoteHomeView : public QObject
{
    Q_OBJECT

private:
    BuiltTheme theme;
    std::unique_ptr<RemoteHomeFixture> f;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QQuickItem> home;
    // The pop-up that drop-down menus open in. It is held as a plain QObject and read through its
    // properties.
    std::unique_ptr<QObject> bubble;

    // Searches anew on each call, so a QTRY_ condition sees rows that were made or hidden since
    // its last attempt.
    QList<QQuickItem*> all(const QString& name) const
    {
        QList<QQuickItem*> found;
        collect(window->contentItem(), name, &found);
        return found;
    }
    // Null when nothing visible has the name, so the result doubles as a check that the control is
    // shown.
    QQuickItem* one(const QString& name) const { return all(name).value(0); }
    // The control of that name in the row that shows the user's name.
    QQuickItem* inRow(const QString& userName, const QString& name) const
    {
        // The name label is the way in: from it the loop climbs to the nearest ancestor with a
        // rowModel set, which is the row's root, and searches below that. An item without the
        // property returns an invalid variant, which counts as null and keeps the climb going.
        // With two users of the same name the first row is used. The result is null when no row
        // shows the name or the row lacks the control.
        for (QQuickItem* label : all("lblConnectionName")) {
            if (label->property("text").toString() != userName)
                continue;
            QQuickItem* row = label;
            while (row && row->property("rowModel").isNull())
                row = row->parentItem();
            QList<QQuickItem*> found;
            if (row)
                collect(row, name, &found);
            return found.value(0);
        }
        return nullptr;
    }
    // With TESSAVO_SCREENSHOTS naming a folder, the window as it looks now goes there as a PNG.
    void shoot(const QString& name) { QVERIFY(WindowFixture{window.get()}.shoot(name)); }
    // Settling the server and then running the event loop brings the click's writes to the server
    // before this returns, so a test can read the server's properties at once. What the QML shows
    // in answer is still polled for.
    void click(QQuickItem* item)
    {
        QVERIFY(WindowFixture{window.get()}.click(item));
        f->h.server.settle();
        QCoreApplication::processEvents();
    }

    // The window once the theme's textures have loaded.
    void grab(QImage* shot)
    {
        f->h.server.settle();
        QCoreApplication::processEvents();
        // Gathered once, after the pending events, so that images in freshly made rows are
        // included. Status 2 is an image's Loading state; one that failed to load counts as
        // finished and does not hold up the grab. If the wait below fails, it returns from this
        // helper alone and *shot stays as it was.
        const QList<QObject*> objects = window->contentItem()->findChildren<QObject*>();
        const auto loading = [&objects] {
            return std::any_of(objects.cbegin(), objects.cend(), [](QObject* o) {
                return o->inherits("QQuickImageBase") && o->property("status").toInt() == 2;
            });
        };
        QTRY_VERIFY(!loading());
        *shot = window->grabWindow();
    }

private slots:
    void initTestCase()
    {
        // Has to be set before the first QQuickWindow exists, since the backend is chosen then.
        // The software renderer lets the grabs work without a GPU.
        qputenv("QT_QUICK_BACKEND", "software");
        QString error;
        QVERIFY2(theme.load(&error), qPrintable(error));
    }
    void cleanupTestCase() { ThemeStyles::instance()->install(nullptr); }

    void init()
    {
        // The fixture comes before the QML, because the view gets its view model as an initial
        // property, in place before the bindings first run.
        f = std::make_unique<RemoteHomeFixture>();
        QVERIFY(f->start());
        engine = std::make_unique<QQmlEngine>();
        engine->addImportPath(u"qrc:/"_qs);
        theme.attach(*engine);
        // Loaded synchronously, so that isReady() can be checked on the next line without waiting
        // for a signal.
        QQmlComponent component(engine.get(), QUrl(u"qrc:/Tessavo/Remote/Views/HomeView.qml"_qs),
                                QQmlComponent::PreferSynchronous);
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        QObject* made = component.createWithInitialProperties(
            {{u"viewModel"_qs, QVariant::fromValue(f->model.get())}});
        QVERIFY2(made, qPrintable(component.errorString()));
        home.reset(qobject_cast<QQuickItem*>(made));
        window = std::make_unique<QQuickWindow>();
        window->resize(420, 560);
        // This sets the visual parent alone; ownership stays with the unique_ptr, so cleanup() has
        // to delete the item before the window.
        home->setParentItem(window->contentItem());
        home->setSize(window->size());
        // The window's drop-down bubble, as the window's root has it.
        QQmlComponent bubbleComponent(engine.get(),
                                      QUrl(u"qrc:/Tessavo/Shared/Controls/DropdownBubble.qml"_qs));
        bubble.reset(bubbleComponent.createWithInitialProperties(
            {{u"parent"_qs, QVariant::fromValue(window->contentItem())}}));
        QVERIFY2(bubble, qPrintable(bubbleComponent.errorString()));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void cleanup()
    {
        // Undone from the top down: an open drop-down is dismissed while its bubble exists, the
        // items go before their window and engine, and the fixture goes last because the view's
        // bindings read its view model.
        DropdownListManager::dismiss();
        bubble.reset();
        home.reset();
        window.reset();
        engine.reset();
        f.reset();
    }

    void showsTheNamedControlsAndNoMicrophone()
    {
        // Looked up through one(), so a control that exists but is hidden fails here too.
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
        // Without this preference the mute buttons are not visible, and inRow() would return null
        // for the one clicked below. It is set rather than assumed, as other tests here switch it.
        Preferences::setEnableMuteChannel(true);
        QVERIFY(f->receiverAllows({H::ADA, H::BEN, H::CLEO}));
        // The two levels live on different shared objects: the receiver's own on the channel
        // control object, the incoming one on the active channel object.
        f->h.field(CP::PROPERTY_RECEIVER_ACTIVITY_LEVEL, 45);
        f->h.fieldActive(CP::PROPERTY_ACTIVITY_LEVEL, 70);
        QTRY_VERIFY(inRow(u"Ben Field"_qs, u"btnTX"_qs));
        QVERIFY(inRow(u"Ben Field"_qs, u"btnTX"_qs)->property("checked").toBool());
        f->frames.frame();
        shoot(u"remote-home-three-users"_qs);

        click(inRow(u"Ben Field"_qs, u"btnTX"_qs));
        // The click has already settled the server, so the written list can be read at once; the
        // button's look follows later and is polled.
        QVERIFY(!f->h.active(CP::PROPERTY_ACTIVE_OUTGOING).toString().contains(H::cue(H::BEN)));
        QTRY_VERIFY(!inRow(u"Ben Field"_qs, u"btnTX"_qs)->property("checked").toBool());
        shoot(u"remote-home-cue-off"_qs);
        // The cue press put nobody on air.
        QCOMPARE(f->h.active(CP::PROPERTY_ACTIVE_INCOMING).toString(), H::ADA);

        // Pressing the row's name, outside its buttons, is what puts the user on air. Ada was on
        // air until now as the first one admitted; the test itself wrote nothing for that.
        click(inRow(u"Ben Field"_qs, u"lblConnectionName"_qs));
        QCOMPARE(f->h.active(CP::PROPERTY_ACTIVE_INCOMING).toString(), H::BEN);
        // The index counts from 0, so Ben, admitted second, is 1.
        QTRY_COMPARE(one(u"lConnections"_qs)->property("currentIndex").toInt(), 1);
        shoot(u"remote-home-second-on-air"_qs);

        click(inRow(u"Ben Field"_qs, u"btnMuteChannel"_qs));
        // Muting is checked on the slot, unlike the other presses, which are checked by what
        // reached the server.
        QVERIFY(f->row(1)->slot()->blnMute());

        click(inRow(u"Ben Field"_qs, u"btnClose"_qs));
        // Closing the row asks the receiver to drop the user through a command: for Ben, id 58,
        // the write is "REMOVE 58" on the channel control property.
        QVERIFY(
            f->h.remoteWrites().contains(CP::PROPERTY_CHANNEL_CONTROL + u"=REMOVE "_qs + H::BEN));
        QTRY_VERIFY(!inRow(u"Ben Field"_qs, u"btnClose"_qs));
    }

    // The mute buttons follow the preference that offers muting channels, at once.
    void muteButtonsFollowThePreference()
    {
        // Set explicitly, as a preference left on by another test would make the first check fail.
        Preferences::setEnableMuteChannel(false);
        QVERIFY(f->receiverAllows({H::ADA}));
        QTRY_VERIFY(inRow(u"Ada Field"_qs, u"btnTX"_qs));
        QVERIFY(all(u"btnMuteChannel"_qs).isEmpty());
        Preferences::setEnableMuteChannel(true);
        // Two buttons for one user: the empty second row has one as well.
        QTRY_COMPARE(all(u"btnMuteChannel"_qs).size(), 2);
        QVERIFY(inRow(u"Ada Field"_qs, u"btnMuteChannel"_qs));
        Preferences::setEnableMuteChannel(false);
        QTRY_VERIFY(all(u"btnMuteChannel"_qs).isEmpty());
    }

    // Every text of the row on air reads on what is behind it, whatever its delay says, and
    // only that row carries the tally.
    void theOnAirRowReads_data()
    {
        QTest::addColumn<double>("delay");
        // A delay of -1 marks a slot that has no measurement, which differs from 0, where there is
        // one and it shows no audio.
        QTest::newRow("not measured") << -1.0;
        QTest::newRow("no audio") << 0.0;
        QTest::newRow("minimal") << 0.1;
        QTest::newRow("moderate") << 0.3;
        QTest::newRow("severe") << 0.8;
    }
    void theOnAirRowReads()
    {
        QFETCH(double, delay);
        QVERIFY(f->receiverAllows({H::ADA, H::BEN}));
        QTRY_VERIFY(inRow(u"Ada Field"_qs, u"lblConnectionDelay"_qs));
        // Ada is on air because she was admitted first. The checks below rely on it, so it is
        // confirmed before the grab.
        QVERIFY(f->row(0)->onAir());
        // Written straight to the slot, so the label takes the chosen state without any playback
        // to measure.
        f->row(0)->slot()->setNumDelay(delay);
        QImage shot;
        grab(&shot);
        for (const QString& name :
             {u"lblNumber"_qs, u"lblConnectionName"_qs, u"lblConnectionDelay"_qs}) {
            QQuickItem* label = inRow(u"Ada Field"_qs, name);
            QVERIFY2(label, qPrintable(name));
            // An empty label has nothing to read, and the contrast of its colour would say
            // nothing.
            if (label->property("text").toString().isEmpty())
                continue;
            const QColor text = label->property("color").value<QColor>();
            // Letters cover less of a label than what lies behind them, so the commonest colour in
            // its rectangle is the background as drawn, whichever item painted it.
            const QColor behind = dominant(shot, sceneRect(label));
            const double ratio = contrast(text, behind);
            QVERIFY2(ratio >= 3.0, qPrintable(u"%1: %2 on %3, %4:1"_qs.arg(
                                       name, text.name(), behind.name(), QString::number(ratio))));
        }
        QVERIFY(inRow(u"Ada Field"_qs, u"lblOnAirTally"_qs));
        QVERIFY(!inRow(u"Ben Field"_qs, u"lblOnAirTally"_qs));
        shoot(u"remote-home-on-air"_qs);
    }

    // A cue that is on, or off, looks on the remote as on the receiver's own row.
    void cueButtonsLookAsOnTheReceiver()
    {
        QVERIFY(f->receiverAllows({H::ADA, H::BEN}));
        // Goes through the row model instead of a click, as the look of the button is what matters
        // here, not how it was pressed.
        f->row(1)->pressTX(); // Ben's cue off
        f->h.server.settle();
        QTRY_VERIFY(inRow(u"Ben Field"_qs, u"btnTX"_qs));
        QTRY_VERIFY(!inRow(u"Ben Field"_qs, u"btnTX"_qs)->property("checked").toBool());
        QVERIFY(inRow(u"Ada Field"_qs, u"btnTX"_qs)->property("checked").toBool());
        QImage remoteShot;
        grab(&remoteShot);

        // The receiver's rows on the same slots, in a window of their own.
        ConnectionListModel list;
        // Built on the remote's own slots, so both windows draw the same state and a difference in
        // colour can come from the drawing alone.
        list.rebuild(f->h.remote->vChannelSlots());
        QQuickWindow receiverWindow;
        receiverWindow.resize(480, 160);
        QQmlComponent component(
            engine.get(), QUrl(u"qrc:/Tessavo/Common/Controls/ConnectionListItemRenderer.qml"_qs),
            QQmlComponent::PreferSynchronous);
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        // Declared after the list and the window, so the rows are destroyed before both; each
        // holds a pointer to the list and is shown in that window.
        std::vector<std::unique_ptr<QQuickItem>> rows;
        for (int index = 0; index < 2; ++index) {
            rows.emplace_back(qobject_cast<QQuickItem*>(component.createWithInitialProperties(
                {{u"index"_qs, index}, {u"listModel"_qs, QVariant::fromValue(&list)}})));
            QVERIFY(rows.back());
            rows.back()->setParentItem(receiverWindow.contentItem());
            // Placed by hand, as no list view lays them out here: two rows of 80 fill the window's
            // height of 160.
            rows.back()->setY(index * 80);
        }
        receiverWindow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&receiverWindow));
        QCoreApplication::processEvents();
        const QImage receiverShot = receiverWindow.grabWindow();

        for (int index = 0; index < 2; ++index) {
            auto* receiverTx = rows.at(index)->findChild<QQuickItem*>(u"btnTX"_qs);
            QVERIFY(receiverTx);
            // Row 0 is Ada with her cue on, row 1 is Ben with his off, so both looks are compared.
            // This check makes sure the receiver's rows really are in those two states first.
            QCOMPARE(receiverTx->property("checked").toBool(), index == 0);
            const QString userName = index == 0 ? u"Ada Field"_qs : u"Ben Field"_qs;
            // The rectangle is taken now but read in the earlier grab, so the remote's layout must
            // not change in between.
            const QColor remote = dominant(remoteShot, sceneRect(inRow(userName, u"btnTX"_qs)));
            const QColor receiver = dominant(receiverShot, sceneRect(receiverTx));
            QVERIFY2(near(remote, receiver), qPrintable(userName + u": "_qs + remote.name() +
                                                        u" beside "_qs + receiver.name()));
        }
    }

    // The rows are the receiver's own: at the window's minimum, default and wide sizes every
    // name keeps a readable width, no button covers it or leaves the row, and only the row on
    // air carries the tally. The remote offers no preview.
    void rowsAreTheReceiversAndReadAtEveryWidth_data() { addHomeWindowSizes(); }
    void rowsAreTheReceiversAndReadAtEveryWidth()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        Preferences::setEnableMuteChannel(true);
        window->resize(width, height);
        // The view does not follow the window by itself here; as in init(), its size is set by
        // hand.
        home->setSize(window->size());
        QVERIFY(f->receiverAllows({H::ADA, H::BEN, H::CLEO}));
        QTRY_VERIFY(one(u"connectionRow3"_qs));
        QImage shot;
        grab(&shot);
        for (int number = 1; number <= 3; ++number) {
            QQuickItem* row = one(u"connectionRow%1"_qs.arg(number));
            // A row that starts below the window's bottom edge is left out. At a small height
            // fewer than three rows may therefore be measured, while the ones in view must pass.
            if (!row || row->mapToScene({0, 0}).y() > height)
                continue; // scrolled out of view
            QList<QQuickItem*> found;
            // Clears the shared list first, so a control missing from this row gives null and not
            // the previous hit.
            const auto child = [row, &found](const QString& name) {
                found.clear();
                collect(row, name, &found);
                return found.value(0);
            };
            for (const QString& name : {u"ilUserIcon"_qs, u"lgDelayHistory"_qs})
                QVERIFY2(child(name), qPrintable(name));
            QVERIFY(!child(u"btnPreview"_qs));
            QQuickItem* label = child(u"lblConnectionName"_qs);
            // The name and the buttons are mapped into the row's coordinates, as they may have
            // different parents and their own x and y could not be compared.
            const QRectF name = label->mapRectToItem(row, {0, 0, label->width(), label->height()});
            QVERIFY2(name.width() >= 120, qPrintable(QString::number(name.width())));
            for (const QString& button : {u"btnTX"_qs, u"btnMuteChannel"_qs, u"btnClose"_qs}) {
                QQuickItem* b = child(button);
                QVERIFY2(b, qPrintable(button));
                const QRectF box = b->mapRectToItem(row, {0, 0, b->width(), b->height()});
                // Rectangles that merely share an edge do not intersect, so a button may sit right
                // against the name.
                QVERIFY2(!box.intersects(name), qPrintable(button));
                // Half a pixel of slack allows for fractional layout: in a row 400 wide a right
                // edge at 400.5 passes and one at 400.6 does not.
                QVERIFY2(box.right() <= row->width() + 0.5 && box.left() >= 0, qPrintable(button));
                QVERIFY2(box.width() >= 44, qPrintable(button));
            }
            // The first row is Ada's, who is on air, so the tally must be there in row 1 and
            // missing in rows 2 and 3.
            QCOMPARE(bool(child(u"lblOnAirTally"_qs)), number == 1);
        }
        QQuickItem* more = one(u"btnMore"_qs);
        QVERIFY(more->mapToScene({more->width(), 0}).x() <= width);
        shoot(u"remote-home-rows-%1"_qs.arg(width));
    }

    // Both levels show on the receiver's needle meters, each needle at its level's angle.
    void levelsTurnTheNeedles()
    {
        QVERIFY(f->receiverAllows({H::ADA}));
        FakeNetStream* ada = f->h.player(H::live(H::ADA));
        QVERIFY(ada);
        // The incoming level counts once the stream it belongs to delivers audio; until then it
        // reads 0 and the second needle would stay at its lowest angle.
        ada->setLiveDelay(0.05); // Ada's audio arrives
        f->h.field(CP::PROPERTY_RECEIVER_ACTIVITY_LEVEL, 80);
        f->h.fieldActive(CP::PROPERTY_ACTIVITY_LEVEL, 25);
        f->frames.frame();
        QCoreApplication::processEvents();
        const auto degrees = [](double level) {
            // Level 0 to 100 spans -1.21 to 1.21 radians, with 50 upright. Level 80 gives 0.8 *
            // 2.42 - 1.21 = 0.726 rad, about 41.6 degrees; level 25 gives -0.605 rad, about -34.7
            // degrees.
            return qRadiansToDegrees(level / 100 * 2.42 - 1.21);
        };
        for (const auto& [meter, level] :
             {std::pair{u"vuMeter"_qs, 80.0}, std::pair{u"vuMeterIncoming"_qs, 25.0}}) {
            QQuickItem* item = one(meter);
            QVERIFY2(item, qPrintable(meter));
            QList<QQuickItem*> needles;
            collect(item, u"needle"_qs, &needles);
            // Exactly one needle must be visible per meter, or the angle below could be read from
            // the wrong item.
            QCOMPARE(needles.size(), 1);
            QVERIFY2(qAbs(needles.first()->rotation() - degrees(level)) < 0.01,
                     qPrintable(meter + u": "_qs + QString::number(needles.first()->rotation())));
        }
        shoot(u"remote-home-meters"_qs);
    }

    void moreMenuOffersVersionAndUpdates()
    {
        click(one(u"btnMore"_qs));
        // The menu opens in the window's shared bubble, not inside the view, so its state is read
        // from there. Its entries carry their label in the object name, which is how the version
        // entry is found below.
        QTRY_VERIFY(bubble->property("opened").toBool());
        QCOMPARE(bubble->property("count").toInt(), 2);
        QVERIFY(one(u"menuEntry_Version information"_qs));
        shoot(u"remote-home-more-menu"_qs);
    }
};

QTEST_MAIN(TestRemoteHomeView)
#include "tst_remotehomeview.moc"
