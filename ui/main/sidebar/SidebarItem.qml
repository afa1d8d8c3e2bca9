// The shared 37-px row of the navigation: an optional icon, a text and a
// number, on a rounded highlight for the selection and the pointer.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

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
        // The icon exists only while the entry has one: without it the label
        // starts at the left padding.
        Loader {
            id: icon_slot
            objectName: "icon_slot"
            active: root.icon !== ""
            // An emptied slot keeps the size of the icon it held: hidden, it
            // takes no cell and no spacing.
            visible: active
            sourceComponent: SidebarEntryIcon {
                objectName: "item_icon"
                source: root.icon
                active: root.selected
            }
        }
        Text {
            id: label_text
            objectName: "item_label"
            textFormat: Text.PlainText
            // All the width the icon and the number leave.
            width: Math.max(0, parent.width - (icon_slot.active ? 17 + 12 : 0)
                               - (count_slot.active ? count_slot.width + 12 : 0))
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
        // The number exists only while the count is above 0: without it the
        // label takes its cell and its spacing.
        Loader {
            id: count_slot
            objectName: "count_slot"
            active: root.count > 0
            visible: active
            y: 8.5
            sourceComponent: Item {
                objectName: "count_cell"
                width: badge.implicitWidth
                height: 20
                Text {
                    id: badge
                    objectName: "item_badge"
                    textFormat: Text.PlainText
                    x: (parent.width - implicitWidth) / 2
                    y: (parent.height - implicitHeight) / 2
                    text: String(root.count)
                    font.pointSize: 12 * 0.75
                    font.weight: Font.Bold
                    color: Palette.colors.navigation_text
                    Accessible.role: Accessible.StaticText
                    Accessible.name: badge.text
                }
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

    // Reached by Tab, pressed by Space or Return, with the kit's ring while
    // it holds the keyboard; a click leaves the keyboard where it was.
    activeFocusOnTab: enabled
    Keys.onPressed: function(event) {
        if (!KeyPress.presses(event)) return
        event.accepted = true
        root.clicked()
    }
    Loader {
        anchors.fill: parent
        active: root.activeFocus
        sourceComponent: FocusRing { corner_radius: 8 }
    }
}
