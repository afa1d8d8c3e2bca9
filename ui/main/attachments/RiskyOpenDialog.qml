// Asks before a file that can start a program is opened: the file's name,
// why, and the choice between cancelling and opening anyway.
import QtQuick
import Kelvaran.Globals as K
import Kelvaran.Widgets

Rectangle {
    id: root
    objectName: "risky_open_dialog"
    readonly property int lang: K.Language.language
    color: K.Palette.colors.dialog_backdrop
    // The question takes the keyboard as it opens: Escape cancels, and no
    // key typed over it reaches the list's shortcuts behind.
    focus: true
    Component.onCompleted: root.forceActiveFocus()
    Keys.onPressed: function(event) {
        if (event.key === Qt.Key_Escape || event.text === "\u001b") K.Reader.risky_open_answer(false)
        event.accepted = event.key !== Qt.Key_Tab && event.key !== Qt.Key_Backtab
    }

    MouseArea {
        anchors.fill: parent
        onClicked: K.Reader.risky_open_answer(false)
    }
    K.Shadow {
        x: card.x
        y: card.y + 8
        width: card.width
        height: card.height
        radius: 14
        blur: 24
    }
    Rectangle {
        id: card
        width: Math.min(420, root.width - 48)
        height: column.implicitHeight + 48
        anchors.centerIn: parent
        radius: 14
        color: K.Palette.colors.surface
        border.width: 1
        border.color: K.Palette.colors.border_subtle
        Accessible.role: Accessible.Dialog
        Accessible.name: K.SharedTexts.risky_open_title(root.lang)

        MouseArea { anchors.fill: parent }
        Column {
            id: column
            x: 24
            y: 24
            width: card.width - 48
            spacing: 12
            Text {
                width: parent.width
                text: K.SharedTexts.risky_open_title(root.lang)
                textFormat: Text.PlainText
                font.pixelSize: 16
                font.weight: Font.DemiBold
                color: K.Palette.colors.text_primary
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                objectName: "risky_open_name"
                width: parent.width
                text: K.Reader.risky_open_name
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: K.Palette.colors.text_secondary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                width: parent.width
                text: K.SharedTexts.risky_open_text(root.lang)
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.pixelSize: 13
                color: K.Palette.colors.text_secondary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Row {
                anchors.right: parent.right
                spacing: 8
                PushButton {
                    objectName: "risky_open_cancel"
                    label: K.SharedTexts.editor_cancel_label(root.lang)
                    onClicked: K.Reader.risky_open_answer(false)
                }
                PushButton {
                    objectName: "risky_open_confirm"
                    kind: PushButton.Primary
                    label: K.SharedTexts.risky_open_confirm_label(root.lang)
                    onClicked: K.Reader.risky_open_answer(true)
                }
            }
        }
    }
}
