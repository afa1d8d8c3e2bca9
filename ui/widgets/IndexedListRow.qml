// A repeated row that marks itself while its index is the list's current
// one; every row but the first draws a divider along its top edge.
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    property int row_index: 0
    property int current_index: -1
    default property alias content: body.data

    implicitHeight: body.childrenRect.height
    Rectangle {
        anchors.fill: parent
        color: root.row_index === root.current_index ? Palette.colors.selected_background : "transparent"
    }
    Item {
        id: body
        anchors.fill: parent
    }
    Loader {
        active: root.row_index > 0
        width: root.width
        sourceComponent: Rectangle {
            width: root.width
            height: 1
            color: Palette.colors.border_subtle
        }
    }
}
