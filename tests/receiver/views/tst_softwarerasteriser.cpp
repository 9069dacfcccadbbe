/*
 * Table tests for two pure functions of SoftwareRasteriser: named() decides from a driver's
 * renderer string whether drawing is done in software, and forcedBy() decides whether a setting's
 * value switches something on. Both take plain byte arrays, so no application object is needed.
 */
#include "receiver/views/SoftwareRasteriser.h"

#include <QTest>

// The renderers that draw on the processor, by the names their drivers give.
class TestSoftwareRasteriser : public QObject
{
    Q_OBJECT

private slots:
    void named_data()
    {
        QTest::addColumn<QByteArray>("renderer");
        QTest::addColumn<bool>("software");
        // The known name is found inside a longer string, with version and width after it.
        QTest::newRow("llvmpipe") << QByteArray("llvmpipe (LLVM 15.0.6, 256 bits)") << true;
        QTest::newRow("softpipe") << QByteArray("softpipe") << true;
        QTest::newRow("swrast") << QByteArray("Mesa DRI swrast") << true;
        QTest::newRow("software rasterizer") << QByteArray("Software Rasterizer") << true;
        QTest::newRow("Intel") << QByteArray("Mesa Intel(R) UHD Graphics 620 (KBL GT2)") << false;
        // Contains "LLVM" but not "llvmpipe": a hardware driver that mentions its compiler must
        // not count as software.
        QTest::newRow("AMD") << QByteArray("AMD Radeon RX 6600 (navi23, LLVM 15.0.6)") << false;
        QTest::newRow("virtual GPU") << QByteArray("virgl (AMD Radeon)") << false;
        // An empty name counts as not software.
        QTest::newRow("unknown") << QByteArray() << false;
    }

    void named()
    {
        QFETCH(QByteArray, renderer);
        QFETCH(bool, software);
        QCOMPARE(SoftwareRasteriser::named(renderer), software);
    }

    void forcedBy_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("forced");
        QTest::newRow("1") << QByteArray("1") << true;
        // Letter case is ignored, here and for "Y" below.
        QTest::newRow("true") << QByteArray("True") << true;
        QTest::newRow("yes") << QByteArray("yes") << true;
        QTest::newRow("y") << QByteArray("Y") << true;
        QTest::newRow("0") << QByteArray("0") << false;
        QTest::newRow("false") << QByteArray("false") << false;
        QTest::newRow("unset") << QByteArray() << false;
        // Text that is not a yes-word does not force anything, even when it names a software
        // renderer.
        QTest::newRow("other") << QByteArray("llvmpipe") << false;
    }

    void forcedBy()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, forced);
        QCOMPARE(SoftwareRasteriser::forcedBy(value), forced);
    }
};

QTEST_APPLESS_MAIN(TestSoftwareRasteriser)
#include "tst_softwarerasteriser.moc"
