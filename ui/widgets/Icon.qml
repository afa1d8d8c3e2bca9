// A line icon of ui/icons tinted with one colour, drawn by the icon provider
// at the item's size. `source` is the picture: the name of its drawing
// ("search" for ui/icons/search.svg), drawn in `color` (also reachable as
// `tint`, the same property). The icon takes size × size even without a
// source (an empty source draws nothing), and exactly that in a layout.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts

Item {
    id: root
    property string source: ""
    property real size: 18
    property color color: Palette.colors.text_primary
    property alias tint: root.color
    // The provider's address of the picture in its colour and at the size.
    readonly property url picture: source === "" || size <= 0 ? ""
        : "image://icon/" + source + "?c=" + String(root.color).slice(-6) + "&s=" + Math.max(1, Math.round(size))

    width: size
    height: size
    implicitWidth: size
    implicitHeight: size
    Layout.preferredWidth: size
    Layout.preferredHeight: size
    Layout.minimumWidth: size
    Layout.maximumWidth: size
    Layout.minimumHeight: size
    Layout.maximumHeight: size

    Image {
        anchors.fill: parent
        sourceSize: Qt.size(root.size, root.size)
        source: root.picture
        smooth: true
    }
}
