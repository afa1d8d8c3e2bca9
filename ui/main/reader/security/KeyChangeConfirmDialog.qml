// The question asked over the security details before the key kept for a
// contact is replaced by the one a message brings: Cancel or Add the new
// key. A click on the dimmed area answers no; the answer does not close the
// dialog, the application clears the question.
import Kelvaran.Globals
import Kelvaran.Widgets
import QtQuick
import QtQuick.Layouts

Item {
    id: root
    signal answered(bool accept)
    readonly property real lang: Language.language
    readonly property real card_width: Math.min(width - 32, 420)
    readonly property string title: SharedTexts.replace_contact_key_question(lang)

    Rectangle {
        anchors.fill: parent
        color: Palette.colors.link_backdrop
        MouseArea {
            objectName: "key_change_scrim"
            anchors.fill: parent
            onClicked: root.answered(false)
        }
    }
    Shadow {
        x: card.x
        y: card.y + 8
        width: card.width
        height: card.height
        radius: 14
        blur: 24
        color: Palette.colors.link_card_shadow
    }
    Rectangle {
        id: card
        objectName: "key_change_card"
        width: root.card_width
        height: column.implicitHeight + 40
        x: (root.width - width) / 2
        y: (root.height - height) / 2
        radius: 14
        color: Palette.colors.surface
        Accessible.role: Accessible.Grouping
        Accessible.name: root.title
        MouseArea { anchors.fill: parent }
        ColumnLayout {
            id: column
            x: 20
            y: 20
            width: root.card_width - 40
            spacing: 14
            Text {
                objectName: "key_change_title"
                Layout.fillWidth: true
                text: root.title
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.pixelSize: 17
                font.weight: 700
                color: Palette.colors.text_primary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                objectName: "key_change_text"
                Layout.fillWidth: true
                text: Reader.security_details.key_change_text
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font: Fonts.font(Fonts.ui_family, 13.5, 400)
                color: Palette.colors.text_secondary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.preferredHeight: 32
                spacing: 8
                Item { Layout.fillWidth: true }
                PushButton {
                    objectName: "key_change_cancel"
                    label: SharedTexts.dialog_cancel_label(root.lang)
                    kind: PushButton.Plain
                    onClicked: root.answered(false)
                }
                PushButton {
                    objectName: "key_change_confirm"
                    label: ReaderSecurityTexts.add_new_key_label(root.lang)
                    kind: PushButton.Primary
                    onClicked: root.answered(true)
                }
            }
        }
    }
}
