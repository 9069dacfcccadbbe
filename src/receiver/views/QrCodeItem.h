#pragma once

#include <QQuickPaintedItem>
#include <QString>
#include <QVector>
#include <QtQml/qqmlregistration.h>

// A QR code of a text (the browser control page's link, for a phone's camera): dark modules
// on white with the quiet zone that readers need, scaled to whole pixels.
class QrCodeItem : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(int moduleCount READ moduleCount NOTIFY textChanged)

public:
    static constexpr int QUIET_ZONE = 4;

    explicit QrCodeItem(QQuickItem* parent = nullptr);

    QString text() const { return _text; }
    void setText(const QString& text);
    // Modules on a side, without the quiet zone; 0 without a text (or one too long).
    int moduleCount() const { return _size; }
    bool dark(int x, int y) const;

    // Row after row of a text's modules (true: dark), and the side; empty when it cannot be
    // encoded.
    static QVector<bool> encode(const QString& text, int* size);

    void paint(QPainter* painter) override;

signals:
    void textChanged();

private:
    QString _text;
    QVector<bool> _modules;
    int _size = 0;
};
