// Build tool: renders the application's SVG icon as a square PNG of the given size.
//   tessavo-render-icon icon.svg size out.png
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    bool ok = false;
    const int size = args.value(2).toInt(&ok);
    // value(2) yields an empty string when the argument is missing, so ok ends up false. This
    // check has to come before args[1] and args[3] are indexed.
    if (args.size() != 4 || !ok || size <= 0) {
        std::fprintf(stderr, "usage: tessavo-render-icon icon.svg size out.png\n");
        // Exit code 2 means wrong arguments, 1 an icon or output file that failed.
        return 2;
    }
    QSvgRenderer renderer(args[1]);
    if (!renderer.isValid()) {
        std::fprintf(stderr, "tessavo-render-icon: cannot read %s\n", qPrintable(args[1]));
        return 1;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, so without this fill the areas the icon leaves
    // unpainted would hold garbage.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    if (!image.save(args[3], "PNG")) {
        std::fprintf(stderr, "tessavo-render-icon: cannot write %s\n", qPrintable(args[3]));
        return 1;
    }
    return 0;
}
