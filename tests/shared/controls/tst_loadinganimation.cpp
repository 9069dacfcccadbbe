/*
 * Checks the static screen dimmer, which keeps one dimming with one message until it is undimmed,
 * and a small helper that supplies the button list for simple alerts. The dimmer's state outlives
 * a single test, so each one starts from a reset.
 */
#include "shared/utils/ListCollectionHelper.h"
#include "shared/utils/LoadingAnimation.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

// The screen dimmer: one dimming at a time, its message fixed while it shows.
class TestLoadingAnimation : public QObject
{
    Q_OBJECT

private slots:
    // Needed before each test because a message label keeps its first style: one left over from an
    // earlier test would spoil the style check below.
    void init() { LoadingAnimation::reset(); }

    void aSecondDimmingKeepsTheFirstMessage()
    {
        LoadingAnimation::dimScreen(u"Logging in..."_s);
        LoadingAnimation::dimScreen(u"Resetting connection..."_s);
        QVERIFY(LoadingAnimation::isDimmed());
        QCOMPARE(LoadingAnimation::message(), u"Logging in..."_s);
        // One call is enough although dimScreen() was called twice: dimmings are not counted, and
        // the second message is dropped, not queued.
        LoadingAnimation::undimScreen();
        QVERIFY(!LoadingAnimation::isDimmed());
        LoadingAnimation::undimScreen(); // safe when nothing is dimmed
        LoadingAnimation::dimScreen(u"Resetting connection..."_s);
        QCOMPARE(LoadingAnimation::message(), u"Resetting connection..."_s);
    }

    void withoutAMessageOnlyTheDimmerAndIndicatorShow()
    {
        LoadingAnimation::dimScreen();
        QVERIFY(LoadingAnimation::isDimmed());
        QVERIFY(LoadingAnimation::message().isEmpty());
        QVERIFY(!LoadingAnimation::hasMessageLabel());
    }

    void theLabelKeepsTheStyleItWasMadeWith()
    {
        LoadingAnimation::setLabelStyleName(u"labelBoldLight"_s);
        LoadingAnimation::dimScreen(u"Logging out..."_s);
        QCOMPARE(LoadingAnimation::messageLabelStyleName(), u"labelBoldLight"_s);
        LoadingAnimation::undimScreen();
        // The label made for the first dimming is used again for the second, so a style set in
        // between has no effect on it. The style must be set before the first message is shown.
        LoadingAnimation::setLabelStyleName(u"labelDark"_s);
        LoadingAnimation::dimScreen(u"Logging in..."_s);
        QCOMPARE(LoadingAnimation::messageLabelStyleName(), u"labelBoldLight"_s);
    }

    void okButtonIsAFreshOneButtonList()
    {
        QStringList first = ListCollectionHelper::okButton();
        QCOMPARE(first, QStringList{u"Ok"_s});
        // Changing the returned list must not reach later callers, who still get the single "Ok".
        first.append(u"Other"_s);
        QCOMPARE(ListCollectionHelper::okButton(), QStringList{u"Ok"_s});
    }
};

QTEST_GUILESS_MAIN(TestLoadingAnimation)
#include "tst_loadinganimation.moc"
