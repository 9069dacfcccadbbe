import QtQuick
import Tessavo.Shared.Theme

// An image with the theme's image style of its style name (texture and tint); an explicit
// picture, when set, shows instead.
Item {
    id: control
    property string styleName
    property url picture
    readonly property var themeStyle: Theme.revision >= 0 ? Theme.style("image", styleName) : ({})
    readonly property bool showsPicture: picture.toString() !== "" && pictureImage.status === Image.Ready
    // The atlas art is white: the style's colour makes it show on a light box.
    readonly property url iconSource: themeStyle.iconColor !== undefined
                                      ? Theme.texture(themeStyle.icon ?? "", themeStyle.iconColor)
                                      : Theme.texture(themeStyle.icon ?? "")

    implicitWidth: themeStyle.width ?? 48
    implicitHeight: themeStyle.height ?? 48

    Image {
        id: pictureImage
        anchors.fill: parent
        source: control.picture
        fillMode: Image.PreserveAspectCrop
        visible: control.showsPicture
        asynchronous: true
    }
    Image {
        objectName: "styledIcon"
        anchors.fill: parent
        visible: !control.showsPicture
        source: control.iconSource
        fillMode: Image.PreserveAspectFit
    }
}
