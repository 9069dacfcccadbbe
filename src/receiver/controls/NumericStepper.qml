import QtQuick
import QtQuick.Controls.Basic

// A stepper of real values (minimum, maximum, step), shown with the step's decimals. realValue
// sets what it shows; currentValue and realValueModified give what the user chose.
SpinBox {
    id: control
    property real minimum: 0
    property real maximum: 100
    property real step: 1
    property real realValue: 0
    readonly property real currentValue: value / scale
    signal realValueModified(real chosen)
    readonly property int decimals: step >= 1 ? 0 : Math.min(3, Math.ceil(-Math.log10(step) - 1e-9))
    readonly property real scale: Math.pow(10, decimals)

    from: Math.round(minimum * scale)
    to: Math.round(maximum * scale)
    stepSize: Math.max(1, Math.round(step * scale))
    value: Math.round(realValue * scale)
    editable: true
    font.family: "Roboto"
    font.pixelSize: 16
    onValueModified: realValueModified(value / scale)
    // Shows realValue again, dropping what the user stepped to since it was set.
    function reset() { value = Math.round(realValue * scale) }
    textFromValue: function(v, locale) { return Number(v / scale).toFixed(decimals) }
    valueFromText: function(text, locale) { return Math.round(Number(text) * scale) }
    validator: DoubleValidator {
        bottom: control.minimum
        top: control.maximum
        decimals: control.decimals
        notation: DoubleValidator.StandardNotation
    }
}
