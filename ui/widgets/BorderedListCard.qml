// A bordered card of rows: one `row_delegate` instance per entry of the
// `rows` model its user gives, stacked in model order, each as wide as the
// card and as high as it asks. The box is 12-px rounded with a 1-px border
// and as high as its rows plus its two border lines; the rows start under
// the top line and are cut to the rounded outline (the corners outside it
// are painted over with `outside_color`, what lies around the card).
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    property var rows: []
    property Component row_delegate: null
    property color outside_color: Palette.colors.surface
    readonly property real rows_height: column.implicitHeight

    implicitHeight: rows_height + 2
    height: implicitHeight

    Rectangle {
        objectName: "bordered_list_box"
        anchors.fill: parent
        radius: 12
        color: Palette.colors.surface
    }
    Item {
        objectName: "bordered_list_rows"
        y: 1
        width: root.width
        height: root.rows_height
        clip: true
        Column {
            id: column
            width: root.width
            Repeater {
                model: root.rows
                delegate: root.row_delegate
                onItemAdded: function(index, item) {
                    item.width = Qt.binding(function() { return root.width })
                }
            }
        }
    }
    // A ring whose inner edge is the box's rounded outline.
    Item {
        anchors.fill: parent
        clip: true
        Rectangle {
            x: -12
            y: -12
            width: parent.width + 24
            height: parent.height + 24
            radius: 24
            color: "transparent"
            border.width: 12
            border.color: root.outside_color
        }
    }
    Rectangle {
        objectName: "bordered_list_border"
        anchors.fill: parent
        radius: 12
        color: "transparent"
        border.width: 1
        border.color: Palette.colors.border_subtle
    }
}
