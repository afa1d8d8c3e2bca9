// A line icon of ui/icons tinted with one colour, drawn by the icon provider
// at the item's size. An empty name shows nothing.
import Kelvaran.Globals
import QtQuick

Image {
    id: root
    property string name: ""
    property real size: 16
    property color tint: Palette.colors.text_primary

    width: size
    height: size
    visible: name !== ""
    sourceSize: Qt.size(size, size)
    source: name === "" ? "" : "image://icon/" + name + "?c=" + String(tint).slice(-6) + "&s=" + Math.max(1, Math.round(size))
    smooth: true
}
