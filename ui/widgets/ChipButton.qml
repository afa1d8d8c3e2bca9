// Pill-shaped toggle button with an optional small icon, in the accent
// colour while `selected` (`active` is the same flag under its other name).
import Kelvaran.Globals
import QtQuick
import "KeyPress.js" as KeyPress

Item {
    id: root
    property string text: ""
    property string description: ""
    property string icon: ""
    property bool selected: false
    property alias active: root.selected
    signal clicked()

    readonly property color tint: selected ? Palette.colors.accent : Palette.colors.text_secondary
    // Its row (10 px of padding on either side) and 8 px more.
    width: row.implicitWidth + 8
    height: 28
    Accessible.role: Accessible.Button
    Accessible.name: description !== "" ? description : text
    Accessible.description: description !== "" ? text : ""
    Accessible.onPressAction: if (enabled) root.clicked()

    // The chip's optional icon, 13 px, in the text's colour.
    component ChipIcon: Icon {
        source: root.icon
        size: 13
        tint: root.tint
    }

    Rectangle {
        anchors.fill: parent
        radius: 14
        color: root.selected ? Palette.colors.selected_background
                             : touch.containsMouse ? Palette.colors.hover_background : "transparent"
    }
    Row {
        id: row
        leftPadding: 10
        rightPadding: 10
        spacing: 5
        height: 28
        ChipIcon {
            visible: root.icon !== ""
            y: 7.5
        }
        Text {
            textFormat: Text.PlainText
            text: root.text
            height: 28
            verticalAlignment: Text.AlignVCenter
            font.pointSize: 12.5 * 0.75
            font.weight: root.selected ? Font.DemiBold : Font.Normal
            color: root.tint
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        hoverEnabled: root.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }

    // Reached by Tab, pressed by Space or Return, with the kit's ring while
    // it holds the keyboard; a click leaves the keyboard where it was.
    activeFocusOnTab: enabled
    Keys.onPressed: function(event) {
        if (!KeyPress.presses(event)) return
        event.accepted = true
        if (root.enabled) root.clicked()
    }
    property Item focus_ring: null
    onActiveFocusChanged: KeyPress.follow_focus(root, ring_component)
    Component {
        id: ring_component
        FocusRing { corner_radius: 14 }
    }
}
