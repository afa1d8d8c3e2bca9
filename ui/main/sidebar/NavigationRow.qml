// The look shared by the group and account rows of the "Inboxes" box: a
// 20 × 20 initials square, the name and the unread number on the rounded
// highlight. The two rows set the square's colours and the name's weight.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    id: root
    property bool selected: false
    property string initials: ""
    property string name: ""
    property int unread: 0
    property real square_radius: 6
    property color square_color: "transparent"
    property color initials_color: Palette.colors.navigation_text
    property real initials_size: 11
    property bool bold_name: false
    property string summary: name
    // Room kept free at the right end for a button drawn over the row.
    property real right_reserve: 0
    property real left_padding: 12
    // Whether assistive technology reads the name and the initials as
    // texts of their own (the row's button already carries the summary).
    property bool texts_exposed: false
    signal clicked()

    height: 37

    Rectangle {
        objectName: "highlight"
        anchors.fill: parent
        radius: 8
        color: root.selected ? Palette.colors.navigation_selected
               : touch.containsMouse ? Palette.colors.navigation_hover : "transparent"
    }
    Row {
        x: root.left_padding
        width: Math.max(0, root.width - root.left_padding - 10 - root.right_reserve)
        height: 37
        spacing: 12
        Rectangle {
            objectName: "initials_square"
            y: 8.5
            width: 20
            height: 20
            radius: root.square_radius
            color: root.square_color
            Text {
                textFormat: Text.PlainText
                anchors.centerIn: parent
                text: root.initials
                font.pointSize: root.initials_size * 0.75
                font.weight: Font.Bold
                color: root.initials_color
                Accessible.ignored: !root.texts_exposed
                Accessible.role: Accessible.StaticText
                Accessible.name: root.initials
            }
        }
        Text {
            objectName: "row_name"
            textFormat: Text.PlainText
            width: Math.max(0, parent.width - 32 - count_cell.width - 12)
            height: 37
            text: root.name
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
            font.pointSize: 14 * 0.75
            font.weight: root.bold_name ? Font.Bold : Font.Medium
            color: Palette.colors.navigation_text
            Accessible.ignored: !root.texts_exposed
            Accessible.role: Accessible.StaticText
            Accessible.name: root.name
        }
        // The count's cell keeps the width of its number, "0" without one,
        // so a long name is cut at the same place whether it shows or not.
        Item {
            id: count_cell
            width: badge.implicitWidth
            height: 37
            Text {
                id: badge
                objectName: "row_badge"
                textFormat: Text.PlainText
                visible: root.unread >= 1
                y: 8.5
                height: 20
                text: String(root.unread)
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
        objectName: "row_touch"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
        Accessible.role: Accessible.Button
        Accessible.name: root.summary
        Accessible.onPressAction: root.clicked()
        // The row's button for assistive tools is this area, so the
        // keyboard comes here: reached by Tab, pressed by Space or Return.
        activeFocusOnTab: root.enabled
        Keys.onPressed: function(event) {
            if (!KeyPress.presses(event)) return
            event.accepted = true
            root.clicked()
        }
    }
    Loader {
        anchors.fill: parent
        active: touch.activeFocus
        sourceComponent: FocusRing { corner_radius: 8 }
    }
}
