/*
 * Runs the packer from the command line: each SVG is rendered to a transparent image and added
 * under its file name, and the packed sheet and descriptor are written at the end. It returns 2
 * for bad arguments and 1 when a file cannot be read or written.
 */
#include "AtlasPacker.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QSaveFile>
#include <QStringList>
#include <QSvgRenderer>

#include <cmath>
#include <cstdio>

// Renders SVG art into one texture atlas at build time:
//   tessavo-atlas-packer SCALE OUT.png OUT.xml ART.svg...
// Each texture is named after its file and drawn at SCALE times the art's own size.
int main(int argc, char* argv[])
{
    // Set before QGuiApplication picks its platform plugin, so the tool runs on a build machine
    // without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 5) {
        std::fprintf(stderr, "usage: tessavo-atlas-packer SCALE OUT.png OUT.xml ART.svg...\n");
        return 2;
    }
    // Text that is no number converts to 0 and is refused along with negative scales.
    const double scale = args.at(1).toDouble();
    if (scale <= 0) {
        std::fprintf(stderr, "tessavo-atlas-packer: bad scale %s\n", qPrintable(args.at(1)));
        return 2;
    }
    AtlasPacker packer;
    for (const QString& file : args.mid(4)) {
        QSvgRenderer renderer(file);
        if (!renderer.isValid()) {
            std::fprintf(stderr, "tessavo-atlas-packer: cannot read %s\n", qPrintable(file));
            return 1;
        }
        // Rounded to whole pixels: 15 at scale 1.5 is 22.5 and gives 23.
        const QSize size(int(std::lround(renderer.defaultSize().width() * scale)),
                         int(std::lround(renderer.defaultSize().height() * scale)));
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
        painter.end();
        packer.add(QFileInfo(file).completeBaseName(), image);
    }
    packer.pack();
    const QString png = args.at(2);
    // QSaveFile replaces the target only on commit, so a failed write keeps the earlier file.
    QSaveFile sheet(png);
    if (!sheet.open(QIODevice::WriteOnly) || !packer.sheet().save(&sheet, "PNG") ||
        !sheet.commit()) {
        std::fprintf(stderr, "tessavo-atlas-packer: cannot write %s\n", qPrintable(png));
        return 1;
    }
    QSaveFile xml(args.at(3));
    if (!xml.open(QIODevice::WriteOnly) ||
        xml.write(packer.descriptor(QFileInfo(png).fileName()).toUtf8()) < 0 || !xml.commit()) {
        std::fprintf(stderr, "tessavo-atlas-packer: cannot write %s\n", qPrintable(args.at(3)));
        return 1;
    }
    return 0;
}
