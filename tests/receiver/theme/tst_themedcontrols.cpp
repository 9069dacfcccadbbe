#include "receiver/theme/ThemeColors.h"
#include "shared/theme/ThemeStyles.h"
#include "tests/receiver/views/BuiltTheme.h"

#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <algorithm>
#include <memory>

Q_IMPORT_QML_PLUGIN(Tessavo_Shared_ThemePlugin)

using namespace Qt::Literals::StringLiterals;

// The shared controls drawn with the built theme on a white page, read back pixel by pixel:
// what the operator sees, not only which texture a control names.
class TestThemedControls : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(_theme.load(&error), qPrintable(error));
    }
    void init()
    {
        _view = std::make_unique<QQuickView>();
        _view->engine()->addImportPath(u"qrc:/"_s);
        _theme.attach(*_view->engine());
        _view->setResizeMode(QQuickView::SizeRootObjectToView);
        _view->resize(200, 120);
    }
    void cleanup()
    {
        _view.reset();
        ThemeStyles::instance()->install(nullptr);
    }

    void imagesShowTheirTintedTexture_data()
    {
        QTest::addColumn<QString>("styleName");
        QTest::addColumn<QPoint>("inside"); // a point of the icon's art, in a 48 x 48 image
        QTest::addColumn<QColor>("color");
        // The head of the default user picture; the art is white, the page is white.
        QTest::newRow("iconUserLarge")
            << u"iconUserLarge"_s << QPoint(24, 16) << ThemeColors::USER_ICON_COLOR;
        QTest::newRow("iconLostAudio")
            << u"iconLostAudio"_s << QPoint(12, 36) << ThemeColors::DELAY_RED;
    }
    void imagesShowTheirTintedTexture()
    {
        QFETCH(QString, styleName);
        QFETCH(QPoint, inside);
        QFETCH(QColor, color);
        show(u"StyledImage { styleName: \"%1\"; width: 48; height: 48 }"_s.arg(styleName));
        waitForImages();
        const QColor seen = _view->grabWindow().pixelColor(inside + QPoint(10, 10));
        QVERIFY2(close(seen, color), qPrintable(seen.name()));
    }

    // A checked box differs from an unchecked one where the tick is, with the theme's check
    // textures and with the plain box a theme without them gets.
    void checkBoxesShowTheirState_data()
    {
        QTest::addColumn<bool>("themed");
        QTest::newRow("theme's textures") << true;
        QTest::newRow("no theme") << false;
    }
    void checkBoxesShowTheirState()
    {
        QFETCH(bool, themed);
        if (!themed)
            ThemeStyles::instance()->install(nullptr);
        show(u"Column { StyledCheckBox { objectName: \"on\"; checked: true }"
             " StyledCheckBox { objectName: \"off\" } }"_s);
        waitForImages();
        const QImage shot = _view->grabWindow();
        auto box = [&](const char* name) {
            auto* check = _view->rootObject()->findChild<QQuickItem*>(QString::fromLatin1(name));
            auto* icon = check ? check->findChild<QQuickItem*>(u"checkIcon"_s) : nullptr;
            return icon ? icon->mapRectToScene(icon->boundingRect()).toRect() : QRect();
        };
        const QRect on = box("on");
        const QRect off = box("off");
        QVERIFY(on.isValid() && off.isValid());
        // The box's frame shows in both states; the middle differs.
        int differing = 0;
        int marked = 0;
        for (int y = 0; y < on.height(); ++y) {
            for (int x = 0; x < on.width(); ++x) {
                const QColor a = shot.pixelColor(on.topLeft() + QPoint(x, y));
                const QColor b = shot.pixelColor(off.topLeft() + QPoint(x, y));
                differing += !close(a, b);
                marked += !close(b, Qt::white);
            }
        }
        QVERIFY2(marked > 20, qPrintable(QString::number(marked)));
        QVERIFY2(differing > 40, qPrintable(QString::number(differing)));
    }

private:
    void show(const QString& content)
    {
        const QString qml = u"import QtQuick\nimport Tessavo.Shared.Theme\n"
                            "Rectangle { color: \"white\"; Item { x: 10; y: 10; width: 180; "
                            "height: 100; %1 } }"_s.arg(content);
        QQmlComponent component(_view->engine());
        component.setData(qml.toUtf8(), QUrl(u"qrc:/themedcontrols.qml"_s));
        QQuickItem* root = qobject_cast<QQuickItem*>(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        _view->setContent(QUrl(), &component, root);
        _view->show();
        QVERIFY(QTest::qWaitForWindowExposed(_view.get()));
    }
    // Until no image of the page is still loading.
    void waitForImages()
    {
        const QList<QObject*> objects = _view->rootObject()->findChildren<QObject*>();
        QTRY_VERIFY(std::none_of(objects.cbegin(), objects.cend(), [](QObject* o) {
            return o->inherits("QQuickImageBase") && o->property("status").toInt() == 2;
        }));
    }
    static bool close(const QColor& a, const QColor& b)
    {
        return qAbs(a.red() - b.red()) <= 12 && qAbs(a.green() - b.green()) <= 12 &&
               qAbs(a.blue() - b.blue()) <= 12;
    }

    BuiltTheme _theme;
    std::unique_ptr<QQuickView> _view;
};

QTEST_MAIN(TestThemedControls)
#include "tst_themedcontrols.moc"
