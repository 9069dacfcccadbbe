/*
 * Checks the theme from the choice of its image files up to the style names used on the screens.
 * ThemeAssets decides which atlases to load for a scale and device, TessavoMobileTheme loads them
 * and answers for textures and styles, and the tests follow that path with the atlases the build
 * made. Load failures are tried on a temporary copy, so the built files are never changed. A theme
 * has to be loaded before its textures or styles are read. One test also scans the QML sources,
 * because a wrong style name causes no error when the program runs.
 */
#include "receiver/theme/AtlasImageProvider.h"
#include "receiver/theme/StyleNameList.h"
#include "receiver/theme/StyleNames.h"
#include "receiver/theme/TessavoMobileTheme.h"
#include "receiver/theme/ThemeAssets.h"
#include "receiver/theme/ThemeColors.h"
#include "shared/theme/SharedStyleNames.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {
// The folder comes from the build as a macro. The tests read from it but do not write to it.
const QString BUILT = QStringLiteral(TESSAVO_THEME_DIR);

// A copy of the built atlases that a test may break.
bool copyAssets(const QTemporaryDir& dir)
{
    // Sheets and their descriptors are copied together, because a theme loads them in pairs.
    const QStringList files = QDir(BUILT).entryList({u"*.png"_s, u"*.xml"_s}, QDir::Files);
    for (const QString& file : files) {
        // QFile::copy() does not overwrite, so the target folder has to be empty.
        if (!QFile::copy(QDir(BUILT).filePath(file), dir.filePath(file)))
            return false;
    }
    // An empty source counts as a failure. Otherwise a wrong folder would look like a good copy,
    // and the theme would fail to load for the wrong reason.
    return !files.isEmpty();
}
} // namespace

class TestTheme : public QObject
{
    Q_OBJECT

private slots:
    void receiverAtlasByScaleAndDevice_data()
    {
        QTest::addColumn<double>("contentScale");
        QTest::addColumn<bool>("tablet");
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("descriptor");
        QTest::addColumn<double>("scale");
        QTest::newRow("scale 1") << 1.0 << false << u"ReceiverAtlas0.png"_s
                                 << u"ReceiverAtlass0.xml"_s << 1.0;
        // A scale between 1 and 2 keeps the small atlas: 1.5 gives scale 1.0, not 2.0. The
        // descriptor of the small atlas really is spelled with a double s, and the name must match
        // exactly.
        QTest::newRow("scale 1.5")
            << 1.5 << false << u"ReceiverAtlas0.png"_s << u"ReceiverAtlass0.xml"_s << 1.0;
        QTest::newRow("scale 2") << 2.0 << false << u"ReceiverAtlas@2x0.png"_s
                                 << u"ReceiverAtlas@2x0.xml"_s << 2.0;
        // A tablet gets the large atlas even at content scale 1, so the texture scale can differ
        // from the content scale.
        QTest::newRow("tablet at scale 1")
            << 1.0 << true << u"ReceiverAtlas@2x0.png"_s << u"ReceiverAtlas@2x0.xml"_s << 2.0;
    }
    void receiverAtlasByScaleAndDevice()
    {
        QFETCH(double, contentScale);
        QFETCH(bool, tablet);
        QFETCH(QString, image);
        QFETCH(QString, descriptor);
        QFETCH(double, scale);
        const QList<ThemeAssets::Atlas> queue = ThemeAssets::queue(contentScale, tablet, {});
        // The queue has a fixed order: the Scale9 atlas first, the receiver atlas second and the
        // kit atlas last. Of the names, only the receiver's are expected to differ between these
        // rows.
        QCOMPARE(queue.size(), 3);
        QCOMPARE(queue.at(0).image, u"Scale9Atlas0.png"_s);
        QCOMPARE(queue.at(1).image, image);
        QCOMPARE(queue.at(1).descriptor, descriptor);
        QCOMPARE(queue.at(1).scale, scale);

        // The built files load, and the theme takes its textures at that scale.
        TessavoMobileTheme theme;
        QString error;
        QVERIFY2(theme.load({BUILT, contentScale, tablet, {}}, &error), qPrintable(error));
        // This is the scale of the chosen atlas, not the one passed in: the row with 1.5 expects
        // 1.0 here.
        QCOMPARE(theme.textureScale(), scale);
        QCOMPARE(theme.textureImage(u"DeleteIcon"_s).devicePixelRatio(), scale);
        // The icon is 24 units wide on screen. In the large atlas it has 24 * 2 = 48 pixels, and a
        // device pixel ratio of 2 brings it back to 24 units when drawn.
        QCOMPARE(theme.textureImage(u"DeleteIcon"_s).width(), qRound(24 * scale));
    }

    void basePathGetsItsSlash_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("kitImage");
        // With no base path the files are looked up from the current folder, so "./" is put in
        // front instead of a lone slash, which would mean the root.
        QTest::newRow("none") << QString() << u"./KitAtlas0.png"_s;
        QTest::newRow("without slash") << u"kit"_s << u"kit/KitAtlas0.png"_s;
        QTest::newRow("with slash") << u"kit/"_s << u"kit/KitAtlas0.png"_s;
    }
    void basePathGetsItsSlash()
    {
        QFETCH(QString, given);
        QFETCH(QString, kitImage);
        // The kit atlas is the last in the queue, which makes it a handy sample for the path.
        QCOMPARE(ThemeAssets::queue(1.0, false, given).last().image, kitImage);
    }

    void everyTextureIsInTheAtlases()
    {
        TessavoMobileTheme theme;
        QString error;
        QVERIFY2(theme.load({BUILT, 1.0, false, {}}, &error), qPrintable(error));
        // Goes through the theme's own list of names, so a texture added to that list but missing
        // from the atlases fails here by name.
        for (const QString& name : TessavoMobileTheme::textureNames())
            QVERIFY2(!theme.textureImage(name).isNull(), qPrintable(name));
        QVERIFY(theme.textureImage(u"NoSuchTexture"_s).isNull());
    }

    void aBrokenAssetFailsWithItsFileName_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content"); // empty: the file is removed
        QTest::newRow("missing sheet") << u"Scale9Atlas0.png"_s << QByteArray();
        QTest::newRow("corrupt sheet") << u"ReceiverAtlas0.png"_s << QByteArray("not a png");
        QTest::newRow("missing descriptor") << u"ReceiverAtlass0.xml"_s << QByteArray();
        // The text stops in the middle of an attribute, so the XML parser itself has to report the
        // error.
        QTest::newRow("corrupt descriptor")
            << u"Scale9Atlas0.xml"_s << QByteArray("<TextureAtlas><SubTexture name=");
        // This descriptor is well-formed XML and its sheet is intact. What is wrong is the width
        // of 99999, so the theme must compare each rectangle with the size of the sheet.
        QTest::newRow("texture outside its sheet")
            << u"KitAtlas0.xml"_s
            << QByteArray("<TextureAtlas imagePath=\"KitAtlas0.png\"><SubTexture name=\"A\" "
                          "x=\"0\" y=\"0\" width=\"99999\" height=\"8\"/></TextureAtlas>");
    }
    void aBrokenAssetFailsWithItsFileName()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        QVERIFY(copyAssets(dir));
        // The good copy is removed in every row. The rows for a missing file stop there, and the
        // others write their own content in its place.
        QFile::remove(dir.filePath(file));
        if (!content.isEmpty()) {
            // The file object ends with this block, which closes it and writes out its buffer
            // before the theme reads the file.
            QFile broken(dir.filePath(file));
            QVERIFY(broken.open(QIODevice::WriteOnly));
            broken.write(content);
        }
        TessavoMobileTheme theme;
        QString error;
        QVERIFY(!theme.load({dir.path(), 1.0, false, {}}, &error));
        // The message has to name the broken file, since one load reads several of them.
        QVERIFY2(error.contains(file), qPrintable(error));
        // After a failed load the theme must not claim to be complete, even though some of its
        // atlases were fine.
        QVERIFY(!theme.isComplete());
    }

    void stylesFollowTheirTables_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("styleName");
        QTest::addColumn<QString>("key");
        // A QVariant, because the values are of several types: colours, sizes, switches and the
        // names of textures or other styles.
        QTest::addColumn<QVariant>("value");
        const QColor white(Qt::white);
        QTest::newRow("labelGreen") << u"label"_s << StyleNames::LABEL_GREEN << u"color"_s
                                    << QVariant(QColor(0x22, 0xaa, 0x22));
        QTest::newRow("labelOrange text renderer")
            << u"label"_s << StyleNames::LABEL_ORANGE_TEXT_RENDERER << u"color"_s
            << QVariant(QColor(0xc7, 0x6d, 0x0c));
        QTest::newRow("labelRed") << u"label"_s << StyleNames::LABEL_RED << u"color"_s
                                  << QVariant(QColor(0xbb, 0x22, 0x22));
        QTest::newRow("labelBoldLight is white")
            << u"label"_s << StyleNames::LABEL_BOLD_LIGHT << u"color"_s << QVariant(white);
        QTest::newRow("labelBoldHeading is large")
            << u"label"_s << StyleNames::LABEL_BOLD_HEADING << u"fontPixelSize"_s << QVariant(20);
        QTest::newRow("labelBoldDetail is small")
            << u"label"_s << StyleNames::LABEL_BOLD_DETAIL << u"fontPixelSize"_s << QVariant(14);
        QTest::newRow("buttonDelete icon")
            << u"button"_s << StyleNames::BUTTON_DELETE << u"icon"_s << QVariant(u"DeleteIcon"_s);
        QTest::newRow("buttonAdd has no minimum touch width")
            << u"button"_s << StyleNames::BUTTON_ADD << u"minimumTouchWidth"_s << QVariant(false);
        // The value here is the name of another style, not a look: the slot's style says which
        // style its close button takes.
        QTest::newRow("channelSlotActive close button")
            << u"background"_s << StyleNames::CHANNEL_SLOT_ACTIVE << u"closeButtonStyle"_s
            << QVariant(StyleNames::BUTTON_DELETE_LIGHT);
        QTest::newRow("channelSlotInactive background")
            << u"background"_s << StyleNames::CHANNEL_SLOT_INACTIVE << u"background"_s
            << QVariant(u"TabBarCenter"_s);
        QTest::newRow("vuMeterError is light red")
            << u"meter"_s << StyleNames::VU_METER_ERROR << u"backgroundColor"_s
            << QVariant(QColor(0xff, 0xcc, 0xcc));
        QTest::newRow("iconLostAudio is red")
            << u"image"_s << StyleNames::ICON_LOST_AUDIO << u"iconColor"_s
            << QVariant(QColor(0xbb, 0x22, 0x22));
        // A name without a style of its own gets its kind's default look.
        QTest::newRow("channelSlotTXActive falls back")
            << u"toggleButton"_s << StyleNames::CHANNEL_SLOT_TX_ACTIVE << u"background"_s
            << QVariant(u"Button"_s);
        // This name is allowed on the screens but has no style of its own, so the button's usual
        // accent colour is expected.
        QTest::newRow("buttonEditDark falls back")
            << u"button"_s << u"buttonEditDark"_s << u"backgroundColor"_s
            << QVariant(ThemeColors::ACCENT_COLOR);
    }
    void stylesFollowTheirTables()
    {
        QFETCH(QString, kind);
        QFETCH(QString, styleName);
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        // Loading reads every atlas, so one theme is kept for all rows. The rows just read styles
        // and cannot disturb each other. isComplete() is false until the first load has succeeded,
        // which makes the first row do the loading.
        static TessavoMobileTheme theme;
        if (!theme.isComplete()) {
            QString error;
            QVERIFY2(theme.load({BUILT, 1.0, false, {}}, &error), qPrintable(error));
        }
        QCOMPARE(theme.style(kind, styleName).value(key), value);
    }

    // A mistyped style name falls back to the kind's default look without a word: every
    // literal name the screens give is one the theme styles or the vocabulary holds.
    void everyStyleNameTheScreensGiveIsKnown()
    {
        TessavoMobileTheme theme;
        QString error;
        QVERIFY2(theme.load({BUILT, 1.0, false, {}}, &error), qPrintable(error));
        // The list of allowed names starts with those the theme styles. The vocabulary and one
        // shared name are added because a name may be valid without having a style.
        QStringList known = theme.styledNames();
// TESSAVO_STYLE_NAMES calls the macro it is given with a constant and its text for each name. This
// one appends the text, so a name added to that list is known here without a change to the test.
#define TESSAVO_KNOWN_NAME(constant, text) known.append(QStringLiteral(text));
        TESSAVO_STYLE_NAMES(TESSAVO_KNOWN_NAME)
#undef TESSAVO_KNOWN_NAME
        known.append(SharedStyleNames::BUTTON_EDIT_DARK);

        // A style name given or compared, and the branches of a choice on the next lines.
        static const QRegularExpression given(uR"([sS]tyleName\s*(:|===))"_s);
        // Matches a line that begins with a question mark or a colon, the way a choice is
        // continued in QML.
        static const QRegularExpression branch(uR"(^\s*[?:])"_s);
        // Takes quoted words made of letters alone; text with digits, spaces or dots is not
        // treated as a style name.
        static const QRegularExpression literal(uR"re("([A-Za-z]+)")re"_s);
        QStringList unknown;
        // Counts the names found, known or not, so that a scan that matches nothing cannot pass as
        // a success.
        int seen = 0;
        QDirIterator files(QStringLiteral(TESSAVO_SOURCE_DIR) + u"/src"_s, {u"*.qml"_s},
                           QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
            // Starts anew for each file, so a choice at the end of one cannot run on into the
            // next.
            bool inChoice = false;
            for (int i = 0; i < lines.size(); ++i) {
                const QString& line = lines.at(i);
                // Says whether this line belongs to a style name. After "styleName: active", a
                // line with ? "one" and a line with : "two" are still part of it, and a following
                // "width: 10" ends it. A line that calls Theme.style( does not start one, because
                // its first quoted word can be a kind such as "label".
                inChoice = (inChoice && branch.match(line).hasMatch()) ||
                           (given.match(line).hasMatch() && !line.contains(u"Theme.style("_s));
                if (!inChoice)
                    continue;
                // A line can hold several names, as when both branches of a choice stand on it, so
                // every match is checked.
                for (auto it = literal.globalMatch(line); it.hasNext();) {
                    const QString name = it.next().captured(1);
                    ++seen;
                    if (!known.contains(name))
                        unknown << u"%1:%2: %3"_s.arg(file.fileName()).arg(i + 1).arg(name);
                }
            }
        }
        QVERIFY(seen > 10); // the scan found the screens' names at all
        // The unknown names are collected with file and line and reported together, so one run
        // shows them all.
        QVERIFY2(unknown.isEmpty(), qPrintable(unknown.join(u'\n')));
    }

    void tintMultipliesAndKeepsAlpha()
    {
        QImage image(2, 1, QImage::Format_ARGB32_Premultiplied);
        // White times the tint is the tint itself, so the first pixel must come out as exactly
        // that colour. The second is fully transparent and has to stay so: a tint that filled the
        // pixel instead of multiplying would make it visible.
        image.setPixelColor(0, 0, Qt::white);
        image.setPixelColor(1, 0, Qt::transparent);
        const QImage tinted = AtlasImageProvider::tinted(image, QColor(0x1a, 0xa3, 0x9a));
        QCOMPARE(tinted.pixelColor(0, 0), QColor(0x1a, 0xa3, 0x9a));
        QCOMPARE(tinted.pixelColor(1, 0).alpha(), 0);
    }
};

QTEST_MAIN(TestTheme)
#include "tst_theme.moc"
