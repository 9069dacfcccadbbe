#pragma once

#include <QImage>
#include <QRasterWindow>
#include <QString>

// A start-up failure told without the scene graph: plain text centred on white, painted.
class FatalMessageWindow final : public QRasterWindow
{
    Q_OBJECT

public:
    static inline const QString SOFTWARE_RENDERER_FAILED =
        QStringLiteral("   Failed to initialize software renderer.\n"
                       "Please report this issue to Tessavo support.");
    static inline const QString RENDERER_START_FAILED = QStringLiteral(
        "     Failed to start renderer.\nPlease report this issue to Tessavo support.");

    explicit FatalMessageWindow(QString text);

    QString text() const { return _text; }
    // What the window shows, at its size.
    QImage render() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paint(QPainter& painter, const QRect& area) const;

    QString _text;
};
