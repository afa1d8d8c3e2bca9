// The large accent button that starts a new message, with the narrow
// segment that offers a mail or an event while the chooser is enabled.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    id: root
    property string text: ""
    signal clicked()
    // The chooser shown by the segment, if any (one at a time).
    property Item chooser: null

    height: 44

    function open_chooser() {
        close_chooser()
        const host = root.Window.window ? root.Window.window.contentItem : null
        if (!host) return
        const at = segment_slot.mapToItem(host, 0, 0)
        root.chooser = chooser_component.createObject(host, {"panel_x": at.x - 188, "panel_y": at.y + 48})
    }
    function close_chooser() {
        if (root.chooser) root.chooser.destroy()
        root.chooser = null
    }
    Component.onDestruction: close_chooser()

    Item {
        id: main_part
        objectName: "compose_main"
        width: root.width - (CreateActions.actions_ready ? 40 : 0)
        height: 44
        Accessible.role: Accessible.Button
        Accessible.name: root.text
        Accessible.onPressAction: root.clicked()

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
            anchors.centerIn: parent
            height: 44
            spacing: 8
            Icon {
                y: (44 - 17) / 2
                name: "square_pen"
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
        sourceComponent: Item {
            objectName: "chooser_segment"
            width: 36
            height: 44
            Accessible.role: Accessible.Button
            Accessible.name: SidebarTexts.compose_choose_label(Language.language)
            Accessible.onPressAction: root.open_chooser()
            Rectangle {
                anchors.fill: parent
                radius: 12
                color: segment_touch.containsMouse ? Palette.colors.accent_hover : Palette.colors.accent_fixed
            }
            Icon {
                x: 10
                y: 14
                name: "chevron_down"
                size: 16
                tint: Palette.colors.on_accent
            }
            MouseArea {
                id: segment_touch
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: root.open_chooser()
            }
        }
    }
    Component {
        id: chooser_component
        ComposeChooser {
            onDismissed: root.close_chooser()
        }
    }
}
