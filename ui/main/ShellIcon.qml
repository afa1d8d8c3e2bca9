// A line icon of ui/icons tinted with one palette colour.
import QtQuick

Image {
    id: icon
    property string name: ""
    property color tint: "transparent"
    property int size: 24
    width: size
    height: size
    sourceSize.width: size
    sourceSize.height: size
    fillMode: Image.PreserveAspectFit
    source: name === "" ? "" : "image://icon/" + name + "?c=" + String(tint).slice(-6) + "&s=" + size
}
