// Separator between groups of menu entries: a 1-px line in 9 px of space.
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    implicitHeight: 9
    height: 9
    Rectangle {
        y: 4
        width: root.width
        height: 1
        color: Palette.colors.border_subtle
    }
}
