// How a forwarded message goes out: in the text or as an attached .eml
// file. The label takes the row's width; the 262-px switch sits at its
// right end, each segment its label's width plus an equal share of the
// rest. The segment shown selected is the one the application published.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts

Item {
    id: root
    objectName: "forward_mode_selector"
    readonly property int lang: Language.language
    readonly property var options: [ReplyTexts.forward_in_text_label(lang), ReplyTexts.forward_as_attachment_label(lang)]
    height: 40
    // The 262-px switch, 12 before it and 16 at either end; the label gives way.
    readonly property real minimum_width: 16 + 12 + 262 + 16

    // The row spans the panel; its contents keep 16 from either edge.
    Rectangle {
        objectName: "forward_mode_separator"
        y: 39
        width: root.width
        height: 1
        color: Palette.colors.border_subtle
    }
    RowLayout {
        x: 16
        width: Math.max(0, root.width - 32)
        height: 40
        spacing: 12
        Text {
            objectName: "forward_mode_label"
            textFormat: Text.PlainText
            Layout.fillWidth: true
            Layout.preferredHeight: 40
            text: SharedTexts.forward_label(root.lang)
            elide: Text.ElideRight
            font.pointSize: 12 * 0.75
            font.weight: Font.Bold
            color: Palette.colors.text_secondary
            verticalAlignment: Text.AlignVCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Item {
            id: mode_switch
            objectName: "forward_mode_switch"
            Layout.preferredWidth: 262
            Layout.minimumWidth: 262
            Layout.maximumWidth: 262
            Layout.preferredHeight: 40
            // The labels' natural widths, the rest shared equally.
            TextMetrics { id: first; font.pointSize: 13 * 0.75; font.weight: Font.Bold; text: root.options[0] }
            TextMetrics { id: second; font.pointSize: 13 * 0.75; font.weight: Font.Bold; text: root.options[1] }
            readonly property real share: Math.max(0, (262 - first.advanceWidth - second.advanceWidth) / 2)
            readonly property var widths: [first.advanceWidth + share, second.advanceWidth + share]
            Item {
                id: strip
                y: 5
                width: 262
                height: 30
                Repeater {
                    model: root.options
                    delegate: ForwardModeOption {
                        x: index === 0 ? 0 : mode_switch.widths[0]
                        width: mode_switch.widths[index]
                    }
                }
            }
            Rectangle {
                objectName: "forward_mode_frame"
                y: 5
                width: 262
                height: 30
                radius: 8
                border.width: 1
                border.color: Palette.colors.border_strong
                color: "transparent"
            }
        }
    }
}
