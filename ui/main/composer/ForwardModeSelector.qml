// How a forwarded message goes out: in the text or as an attached .eml
// file. The segment shown selected is the one the application published.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts

Item {
    id: root
    objectName: "forward_mode_selector"
    readonly property int lang: Language.language
    readonly property var options: [ReplyTexts.forward_in_text_label(lang), ReplyTexts.forward_as_attachment_label(lang)]
    height: 40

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
            textFormat: Text.PlainText
            Layout.preferredHeight: 40
            text: ReplyTexts.forward_mode_label(root.lang)
            font.pointSize: 12 * 0.75
            font.weight: Font.Bold
            color: Palette.colors.text_secondary
            verticalAlignment: Text.AlignVCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Rectangle {
            Layout.preferredWidth: 262
            Layout.preferredHeight: 30
            radius: 8
            border.width: 1
            border.color: Palette.colors.border_strong
            color: "transparent"
            clip: true
            RowLayout {
                x: 1
                y: 1
                width: parent.width - 2
                height: 28
                spacing: 0
                Repeater {
                    model: root.options
                    delegate: Rectangle {
                        id: segment
                        objectName: "forward_mode_option"
                        required property int index
                        required property string modelData
                        readonly property bool selected: Math.abs(Composer.forward_mode - (index + 1)) < 1e-6
                        Layout.fillWidth: true
                        Layout.preferredHeight: 28
                        Layout.minimumWidth: option_text.implicitWidth
                        radius: 7
                        color: selected ? Palette.colors.accent_fixed
                               : touch.containsMouse ? Palette.colors.hover_background : Palette.colors.surface
                        Accessible.role: Accessible.RadioButton
                        Accessible.name: modelData
                        Accessible.checkable: true
                        Accessible.checked: selected
                        Accessible.onPressAction: Composer.forward_mode_chosen(index + 1)
                        Text {
                            id: option_text
                            textFormat: Text.PlainText
                            anchors.fill: parent
                            text: segment.modelData
                            font.pointSize: 13 * 0.75
                            font.weight: Font.Bold
                            color: segment.selected ? Palette.colors.on_accent : Palette.colors.text_primary
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            Accessible.ignored: true
                        }
                        MouseArea {
                            id: touch
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: Composer.forward_mode_chosen(segment.index + 1)
                        }
                    }
                }
            }
        }
        Item { Layout.fillWidth: true }
    }
}
