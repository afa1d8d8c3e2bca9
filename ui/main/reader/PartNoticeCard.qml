// A notice about one part of a message, above its body: a white bordered
// card with its icon in a 44 px column, its text, and up to two actions
// (an accent button first, a plain one after it). An action exists only
// while it has a label; what it does is its owner's.
import QtQuick
import Kelvaran.Globals as K
import Kelvaran.Widgets

Rectangle {
    id: root
    property string icon: "alert_circle"
    property string text: ""
    property string primary_action_label: ""
    property string secondary_action_label: ""
    signal primary_action()
    signal secondary_action()

    // The card's two actions: the accent one first, the plain one after it.
    component NoticeCardPrimaryAction: PushButton {
        kind: PushButton.Primary
        height: 32
    }
    component NoticeCardSecondaryAction: PushButton {
        kind: PushButton.Plain
        height: 32
    }

    implicitHeight: Math.max(44, content.implicitHeight + 24)
    radius: 8
    border.width: 1
    border.color: K.Palette.colors.border_subtle
    color: K.Palette.colors.surface

    Item {
        width: 44
        height: 44
        Icon {
            anchors.centerIn: parent
            source: root.icon
            size: 18
            tint: K.Palette.colors.text_secondary
            Accessible.ignored: true
        }
    }
    Column {
        id: content
        x: 44
        y: 12
        width: Math.max(0, root.width - 44 - 12)
        spacing: 10
        Text {
            objectName: "part_notice_text"
            width: parent.width
            text: root.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 13
            color: K.Palette.colors.text_primary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Row {
            visible: root.primary_action_label !== "" || root.secondary_action_label !== ""
            spacing: 8
            Loader {
                active: root.primary_action_label !== ""
                visible: active
                sourceComponent: NoticeCardPrimaryAction {
                    objectName: "part_notice_primary"
                    label: root.primary_action_label
                    onClicked: root.primary_action()
                }
            }
            Loader {
                active: root.secondary_action_label !== ""
                visible: active
                sourceComponent: NoticeCardSecondaryAction {
                    objectName: "part_notice_secondary"
                    label: root.secondary_action_label
                    onClicked: root.secondary_action()
                }
            }
        }
    }
}
