// The shared 37-px row of the navigation: an optional icon, a text and a
// number, on a rounded highlight for the selection and the pointer.
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    // The entry is the current view (`active` is the same flag).
    property bool selected: false
    property alias active: root.selected
    property int count: 0
    property string icon: ""
    property real indent: 0
    // A bold label; by default while there is a count (`emphasized` is the
    // same flag).
    property bool strong: count > 0
    property alias emphasized: root.strong
    property string label: ""
    // Where the section list puts the entry.
    property alias entry_width: root.width
    property alias entry_y: root.y
    signal clicked()

    height: 37
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: root.clicked()

    Rectangle {
        objectName: "highlight"
        anchors.fill: parent
        radius: 8
        color: root.selected ? Palette.colors.navigation_selected
               : touch.containsMouse ? Palette.colors.navigation_hover : "transparent"
    }
    Row {
        x: root.indent + 12
        width: Math.max(0, root.width - root.indent - 22)
        height: 37
        spacing: 12
        SidebarEntryIcon {
            objectName: "item_icon"
            visible: root.icon !== ""
            name: root.icon
            active: root.selected
        }
        Text {
            id: label_text
            objectName: "item_label"
            textFormat: Text.PlainText
            width: Math.max(0, parent.width - (root.icon !== "" ? 29 : 0) - (count_cell.visible ? count_cell.width + 12 : 0))
            height: 37
            text: root.label
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
            font.pointSize: 14 * 0.75
            font.weight: root.strong || root.selected ? Font.Bold : Font.Medium
            color: Palette.colors.navigation_text
            Accessible.role: Accessible.StaticText
            Accessible.name: root.label
        }
        // The count's cell, as wide as its number, exists only while there
        // is a count: without one the label takes its width and spacing.
        Item {
            id: count_cell
            visible: root.count > 0
            width: badge.implicitWidth
            height: 37
            Text {
                id: badge
                objectName: "item_badge"
                textFormat: Text.PlainText
                height: 37
                text: String(root.count)
                verticalAlignment: Text.AlignVCenter
                font.pointSize: 12 * 0.75
                font.weight: Font.Bold
                color: Palette.colors.navigation_text
                Accessible.role: Accessible.StaticText
                Accessible.name: badge.text
            }
        }
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
}
