#pragma once

#include "shared/interfaces/IEventDispatcher.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class IFrameClock;

// The busy indicator: eight boxes in a row, one lit, the light moving one box to the right
// whenever strictly more than CYCLE_TIME has gathered, at most one step per frame (a long
// frame's rest carries over). It follows the frame clock only while it is on the stage.
class BusyIndicatorModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The screen dimmer owns the one busy indicator")
    Q_PROPERTY(bool onStage READ onStage WRITE setOnStage NOTIFY onStageChanged)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY boxesChanged)
    Q_PROPERTY(QVariantList boxColors READ boxColorsVariant NOTIFY boxesChanged)
    Q_PROPERTY(QColor darkColor READ darkColor WRITE setDarkColor NOTIFY boxesChanged)
    Q_PROPERTY(QColor brightColor READ brightColor WRITE setBrightColor NOTIFY boxesChanged)
    Q_PROPERTY(int boxWidth READ boxWidth CONSTANT)
    Q_PROPERTY(int boxHeight READ boxHeight CONSTANT)
    Q_PROPERTY(int boxSpacing READ boxSpacing CONSTANT)

public:
    static constexpr int BOX_COUNT = 8;
    static constexpr double CYCLE_TIME = 0.1;
    static constexpr int BOX_WIDTH = 20;
    static constexpr int BOX_HEIGHT = 40;
    static constexpr int BOX_SPACING = 4;
    static inline const QColor DEFAULT_DARK_COLOR = QColor(0x05, 0x6A, 0x57);
    static inline const QColor DEFAULT_BRIGHT_COLOR = QColor(Qt::white);

    explicit BusyIndicatorModel(IFrameClock& frameClock, QObject* parent = nullptr);
    ~BusyIndicatorModel() override;

    bool onStage() const { return _onStage; }
    // On the stage the indicator follows the frames; the first showing creates the boxes.
    void setOnStage(bool onStage);

    int selectedIndex() const { return _selectedIndex; }
    // Empty until the first showing.
    const QList<QColor>& boxColors() const { return _boxColors; }
    QVariantList boxColorsVariant() const;
    double elapsedTime() const { return _elapsed; }

    QColor darkColor() const { return _darkColor; }
    // Recolours every box but the lit one.
    void setDarkColor(const QColor& color);
    QColor brightColor() const { return _brightColor; }
    // Recolours the lit box.
    void setBrightColor(const QColor& color);

    int boxWidth() const { return BOX_WIDTH; }
    int boxHeight() const { return BOX_HEIGHT; }
    int boxSpacing() const { return BOX_SPACING; }

signals:
    void onStageChanged();
    void boxesChanged();

private:
    void onFrame(double seconds);

    IFrameClock& _frameClock;
    ListenerHandle _frameListener = 0;
    bool _onStage = false;
    QList<QColor> _boxColors;
    int _selectedIndex = 0;
    double _elapsed = 0.0;
    QColor _darkColor = DEFAULT_DARK_COLOR;
    QColor _brightColor = DEFAULT_BRIGHT_COLOR;
};
