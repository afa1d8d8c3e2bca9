// Outlined 32-px clickable row with an optional small icon and a label.
import Kelvaran.Globals
import QtQuick
import "KeyPress.js" as KeyPress

Item {
    id: root
    property string text: ""
    property string icon: ""
    signal clicked()

    // The paddings, the icon while one is set, and the whole label; taken
    // from the label's own width so that it does not follow the width the
    // parent gives.
    implicitWidth: row.leftPadding + row.rightPadding
                   + (icon_slot.active ? icon_slot.width + row.spacing : 0) + label.implicitWidth
    implicitHeight: 32
    height: 32
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (enabled) root.clicked()
    // Reached by Tab, pressed by Space or Return.
    activeFocusOnTab: enabled
    Keys.onPressed: function(event) {
        if (!KeyPress.presses(event)) return
        event.accepted = true
        if (root.enabled) root.clicked()
    }

    Rectangle {
        anchors.fill: parent
        radius: 8
        border.width: 1
        border.color: Palette.colors.border_strong
        color: touch.containsMouse ? Palette.colors.hover_background : Palette.colors.surface
    }
    Row {
        id: row
        // Centred; a note narrower than its paddings and icon keeps them
        // from its left edge.
        x: Math.max(0, (root.width - width) / 2)
        leftPadding: 12
        rightPadding: 12
        spacing: 6
        height: 32
        // The icon exists only while one is set; without it the label is
        // the row's only cell.
        Loader {
            id: icon_slot
            objectName: "icon_note_icon_slot"
            active: root.icon !== ""
            visible: active
            y: (32 - 15) / 2
            sourceComponent: Icon {
                source: root.icon
                size: 15
                tint: Palette.colors.text_primary
            }
        }
        Text {
            id: label
            textFormat: Text.PlainText
            text: root.text
            // A note given less than its content needs keeps the label
            // inside its paddings and ends it with an ellipsis; a shortfall
            // under one pixel (a layout's rounding to whole pixels) leaves
            // it whole.
            width: root.width + 1 > root.implicitWidth ? implicitWidth
                                                      : Math.max(0, root.width - root.implicitWidth + implicitWidth)
            elide: Text.ElideRight
            // A shortened label is also cut at its box: with no room even for
            // the ellipsis, nothing runs out of the note.
            clip: width < implicitWidth
            height: 32
            verticalAlignment: Text.AlignVCenter
            font.pointSize: 13.5 * 0.75
            font.weight: Font.DemiBold
            color: Palette.colors.text_primary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        enabled: root.enabled
        hoverEnabled: root.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
    // The ring exists only while the button holds the keyboard.
    property Item focus_ring: null
    onActiveFocusChanged: KeyPress.follow_focus(root, ring_component)
    Component {
        id: ring_component
        FocusRing { corner_radius: 8 }
    }
}
