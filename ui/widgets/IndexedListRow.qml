// A repeated row that marks itself while its index is the list's current
// one, and has an optional part, its divider, on every row but the first.
// The list gives the divider's look (by default a line along the row's top
// edge); a row that draws its own mark sets `current_color` to transparent.
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    property int row_index: 0
    property int current_index: -1
    readonly property bool is_current: row_index === current_index
    property color current_color: Palette.colors.selected_background
    property Component divider: top_line
    default property alias content: body.data

    implicitHeight: body.childrenRect.height
    Rectangle {
        anchors.fill: parent
        color: root.is_current ? root.current_color : "transparent"
    }
    Item {
        id: body
        anchors.fill: parent
    }
    Loader {
        objectName: "row_divider_slot"
        active: root.row_index > 0
        sourceComponent: root.divider
    }
    Component {
        id: top_line
        Rectangle {
            width: root.width
            height: 1
            color: Palette.colors.border_subtle
        }
    }
}
