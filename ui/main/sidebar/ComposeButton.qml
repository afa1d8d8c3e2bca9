// The large accent button that starts a new message, with the narrow
// segment that offers a mail or an event while the chooser is enabled.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    id: root
    property string text: ""
    property alias label: root.text
    signal clicked()
    // The chooser shown by the segment, if any (one at a time).
    readonly property Item chooser: segment_slot.item ? segment_slot.item.popup : null

    // Narrower than this the label would be cut: the icon and the label of
    // the main part, and the chooser's 36 px with its 4-px gap while offered.
    readonly property real minimum_width: content_row.implicitWidth + (CreateActions.actions_ready ? 40 : 0)

    height: 44

    function open_chooser() { if (segment_slot.item) segment_slot.item.open_chooser() }
    function close_chooser() { if (segment_slot.item) segment_slot.item.close_chooser() }

    Item {
        id: main_part
        objectName: "compose_main"
        width: root.width - (CreateActions.actions_ready ? 40 : 0)
        height: 44
        Accessible.role: Accessible.Button
        Accessible.name: root.text
        Accessible.onPressAction: root.clicked()
        // Reached by Tab, pressed by Space or Return, with the kit's ring.
        activeFocusOnTab: true
        Keys.onPressed: function(event) {
            if (!KeyPress.presses(event)) return
            event.accepted = true
            root.clicked()
        }
        Loader {
            anchors.fill: parent
            active: main_part.activeFocus
            z: 1
            sourceComponent: FocusRing { corner_radius: 12 }
        }

        Shadow {
            x: 0
            y: 6
            width: parent.width
            height: parent.height
            radius: 12
            blur: 20
            color: Palette.colors.accent_glow
        }
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: main_touch.containsMouse ? Palette.colors.accent_hover : Palette.colors.accent_fixed
        }
        Row {
            id: content_row
            objectName: "compose_content"
            anchors.centerIn: parent
            height: 44
            spacing: 8
            Icon {
                y: (44 - 17) / 2
                source: "square_pen"
                size: 17
                tint: Palette.colors.on_accent
            }
            Text {
                textFormat: Text.PlainText
                height: 44
                text: root.text
                verticalAlignment: Text.AlignVCenter
                font.pointSize: 14.5 * 0.75
                font.weight: Font.Bold
                color: Palette.colors.on_accent
                Accessible.ignored: true
            }
        }
        MouseArea {
            id: main_touch
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: root.clicked()
        }
    }
    Loader {
        id: segment_slot
        objectName: "chooser_segment_slot"
        active: CreateActions.actions_ready
        x: root.width - 36
        width: 36
        height: 44
        sourceComponent: ComposeChooserButton {}
    }
}
