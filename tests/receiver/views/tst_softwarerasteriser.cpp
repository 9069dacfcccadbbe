/*
 * Feeds renderer strings to SoftwareRasteriser::named() and compares the answer with the
 * "software" column of each row.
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
        QTest::newRow("llvmpipe") << QByteArray("llvmpipe (LLVM 15.0.6, 256 bits)") << true;
        QTest::newRow("softpipe") << QByteArray("softpipe") << true;
        QTest::newRow("swrast") << QByteArray("Mesa DRI swrast") << true;
        // Written with capitals, unlike the names above.
        QTest::newRow("software rasterizer") << QByteArray("Software Rasterizer") << true;
        QTest::newRow("Intel") << QByteArray("Mesa Intel(R) UHD Graphics 620 (KBL GT2)") << false;
        // A hardware driver that also mentions LLVM, so a match on "LLVM" alone would wrongly take
        // it for llvmpipe.
        QTest::newRow("AMD") << QByteArray("AMD Radeon RX 6600 (navi23, LLVM 15.0.6)") << false;
        QTest::newRow("virtual GPU") << QByteArray("virgl (AMD Radeon)") << false;
        // An empty renderer name must count as not software.
        QTest::newRow("unknown") << QByteArray() << false;
    }

    void named()
    {
        QFETCH(QByteArray, renderer);
        QFETCH(bool, software);
        QCOMPARE(SoftwareRasteriser::named(renderer), software);
    }
};

// No application object is created, as the check is a plain function call.
QTEST_APPLESS_MAIN(TestSoftwareRasteriser)
#include "tst_softwarerasteriser.moc"
