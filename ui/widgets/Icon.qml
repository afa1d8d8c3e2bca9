// A line icon of ui/icons tinted with one colour, drawn by the icon provider
// at the item's size. The icon takes size × size even without a name (an
// empty name draws nothing), and exactly that in a layout.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts

Image {
    id: root
    property string name: ""
    property real size: 18
    property color tint: Palette.colors.text_primary

    width: size
    height: size
    Layout.preferredWidth: size
    Layout.preferredHeight: size
    Layout.minimumWidth: size
    Layout.maximumWidth: size
    Layout.minimumHeight: size
    Layout.maximumHeight: size
    sourceSize: Qt.size(size, size)
    source: name === "" || size <= 0 ? "" : "image://icon/" + name + "?c=" + String(tint).slice(-6) + "&s=" + Math.max(1, Math.round(size))
    smooth: true
}
