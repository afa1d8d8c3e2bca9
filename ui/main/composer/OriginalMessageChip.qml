// The forwarded message as a chip: how it goes out (a paper clip in the
// text, an envelope as an attached file), its name, and the cross that
// leaves it out.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    id: root
    objectName: "original_message_chip"
    readonly property real chip_width: Math.min(label.implicitWidth + 62, 420)
    height: 30

    Rectangle {
        width: root.chip_width
        height: 30
        radius: 4
        border.width: 1
        border.color: Palette.colors.border_subtle
        color: Palette.colors.subtle_background

        Icon {
            x: 10
            y: 9
            size: 12
            source: Composer.forward_mode === ForwardMode.Attachment ? "mail" : "paperclip"
            tint: Palette.colors.text_secondary
            Accessible.ignored: true
        }
        Text {
            id: label
            textFormat: Text.PlainText
            x: 30
            y: (30 - height) / 2
            width: root.chip_width - 62
            text: Composer.forwarded_message_name
            font.pointSize: 12 * 0.75
            color: Palette.colors.text_primary
            elide: Text.ElideRight
            maximumLineCount: 1
            verticalAlignment: Text.AlignVCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Rectangle {
            objectName: "remove_original_message"
            x: root.chip_width - 24
            y: 6
            width: 18
            height: 18
            radius: 4
            color: touch.containsMouse ? Palette.colors.hover_background : "transparent"
            Accessible.role: Accessible.Button
            Accessible.name: ReplyTexts.remove_original_label(Language.language)
            Accessible.onPressAction: Composer.forwarded_message_removed()
            Icon {
                x: 3.5
                y: 3.5
                size: 11
                source: "close"
                tint: Palette.colors.text_muted
                Accessible.ignored: true
            }
            MouseArea {
                id: touch
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: Composer.forwarded_message_removed()
            }
        }
    }
}
