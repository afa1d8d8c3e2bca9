// A collapsed message of the conversation: its one-line header in a bubble,
// pushed right and tinted when the user sent it. A press expands it.
import QtQuick
import Kelvaran.Globals as K

Item {
    id: root
    objectName: "reader_compact"
    property var entry
    readonly property bool accented: entry ? entry.accented : false

    implicitHeight: 44

    Rectangle {
        objectName: "reader_bubble"
        x: root.accented ? 48 : 0
        width: Math.max(0, root.width - 48)
        height: 44
        radius: 16
        border.width: 1
        color: root.accented ? K.Palette.colors.selected_background : K.Palette.colors.surface
        border.color: root.accented ? K.Palette.colors.accent_border : K.Palette.colors.border_subtle
        MessageCollapseToggle {
            anchors.fill: parent
            entry: root.entry
        }
    }
}
