/*
 * Loads the theme module's QML controls from the resource system and checks them with no theme, a
 * label with a theme installed after it, and the addresses built for textures. ThemeStyles is one
 * instance for the whole process, so cleanup() takes out what a test installed and the next test
 * starts with no theme.
 */
#include "shared/theme/IThemeStyles.h"
#include "shared/theme/ThemeStyles.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <memory>

// The QML module is linked in statically; without this reference its plugin is not initialised and
// its types stay unknown to the engine.
Q_IMPORT_QML_PLUGIN(Tessavo_Shared_ThemePlugin)

namespace {

class OneStyleTheme final : public IThemeStyles
{
public:
    // Any pair other than label and labelRed gets an empty map.
    QVariantMap style(const QString& kind, const QString& styleName) const override
    {
        if (kind == "label" && styleName == "labelRed")
            return {{"color", QColor(0xBB2222)}, {"bold", true}, {"fontPixelSize", 20}};
        return {};
    }
    QColor color(const QString&) const override { return Qt::white; }
};

} // namespace

class TestStyledControls : public QObject
{
    Q_OBJECT

private slots:
    void init() { _engine.addImportPath(QStringLiteral("qrc:/")); }
    void cleanup() { ThemeStyles::instance()->install(nullptr); }

    void everyControlLoadsWithoutATheme_data()
    {
        QTest::addColumn<QString>("file");
        for (const char* file : {"StyledLabel", "StyledButton", "StyledTextInput", "StyledCheckBox",
                                 "StyledImage", "StyledBackground"})
            QTest::newRow(file) << QString::fromLatin1(file);
    }
    // create() gives null when the QML has an error, and errorString() then says why.
    void everyControlLoadsWithoutATheme()
    {
        QFETCH(QString, file);
        QQmlComponent component(&_engine, QUrl("qrc:/Tessavo/Shared/Theme/" + file + ".qml"));
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
    }

    void aLabelFollowsAThemeInstalledLater()
    {
        QQmlComponent component(&_engine, QUrl("qrc:/Tessavo/Shared/Theme/StyledLabel.qml"));
        std::unique_ptr<QObject> label(component.create());
        QVERIFY2(label, qPrintable(component.errorString()));
        label->setProperty("styleName", "labelRed");
        // The style name alone changes nothing: with no theme the label keeps its default colour.
        QCOMPARE(label->property("color").value<QColor>(), QColor(0x333333));

        OneStyleTheme theme;
        ThemeStyles::instance()->install(&theme);
        QCOMPARE(label->property("color").value<QColor>(), QColor(0xBB2222));
        QCOMPARE(label->property("font").value<QFont>().pixelSize(), 20);
        QVERIFY(label->property("font").value<QFont>().bold());
    }

    void textureAddressesCarryTheTint()
    {
        auto* styles = ThemeStyles::instance();
        QCOMPARE(styles->texture("UserIcon"), QUrl("image://atlas/UserIcon"));
        // The tint is written alpha first, so opaque CCCCCC becomes ffcccccc.
        QCOMPARE(styles->texture("UserIcon", QColor(0xCCCCCC)),
                 QUrl("image://atlas/UserIcon?tint=ffcccccc"));
        QVERIFY(styles->texture({}).isEmpty());
    }

private:
    QQmlEngine _engine;
};

QTEST_MAIN(TestStyledControls)
#include "tst_styledcontrols.moc"
