// The thumb of a scrolling area, shown only while its content does not fit.
import Kelvaran.Globals
import QtQuick

Rectangle {
    id: root
    property Flickable target: null
    readonly property bool needed: target !== null && target.contentHeight > target.height
    visible: needed
    width: 6
    radius: 3
    height: needed ? target.visibleArea.heightRatio * target.height : 0
    transform: Translate { y: root.needed ? root.target.visibleArea.yPosition * root.target.height : 0 }
    color: Palette.colors.border_strong
}
