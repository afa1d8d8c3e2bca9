// The main window's confirmation before an action that cannot be undone:
// blocking a sender (kind 1), deleting one copy of a message (kind 2), or
// deleting for good (any other kind; the batch's count from the list).
// Cancel, Escape and a click beside the card cancel; the dialog never
// closes itself: the window's handlers of the answer close it.
import QtQuick
import Kelvaran.Globals as K
import Kelvaran.Widgets

Item {
    id: root
    objectName: "confirm_dialog"
    readonly property int lang: K.Language.language
    readonly property int kind: K.Reader.confirm_dialog_kind
    readonly property string title: K.ActionTexts.confirm_title(kind, lang)
    readonly property real card_width: Math.min(width - 32, 420)
    signal accepted()
    signal cancelled()
    signal dismissed()

    onDismissed: root.cancelled()

    Rectangle {
        objectName: "confirm_backdrop"
        anchors.fill: parent
        color: K.Palette.colors.dialog_backdrop
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            onClicked: root.dismissed()
        }
    }
    K.Shadow {
        x: card.x
        y: card.y + 8
        width: card.width
        height: card.height
        radius: 14
        blur: 24
        color: K.Palette.colors.dialog_shadow
    }
    // The card holds the keyboard while it asks: Escape cancels, Tab goes
    // between Cancel and the action, Enter alone answers nothing, and the
    // keyboard goes back where it was once the question is answered.
    ModalScope {
        id: card
        objectName: "confirm_card"
        width: root.card_width
        height: column.implicitHeight + 40
        x: (root.width - width) / 2
        y: (root.height - height) / 2
        Accessible.role: Accessible.Dialog
        Accessible.name: root.title
        onEscape_pressed: root.dismissed()
        Rectangle {
            anchors.fill: parent
            radius: 14
            color: K.Palette.colors.surface
        }
        MouseArea { anchors.fill: parent }
        Column {
            id: column
            x: 20
            y: 20
            width: card.width - 40
            spacing: 14
            Text {
                objectName: "confirm_title"
                width: parent.width
                text: root.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 17
                font.weight: Font.Bold
                color: K.Palette.colors.text_primary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                objectName: "confirm_body"
                width: parent.width
                text: K.ActionTexts.confirm_body(root.kind, K.Reader.confirm_dialog_target,
                                                 K.MailList.delete_confirm_count, root.lang)
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pointSize: 13.5 * 0.75
                color: K.Palette.colors.text_secondary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Item {
                width: parent.width
                height: 32
                Row {
                    anchors.right: parent.right
                    spacing: 8
                    PushButton {
                        objectName: "confirm_cancel"
                        height: 32
                        kind: PushButton.Plain
                        caption_announced: true
                        label: K.SharedTexts.dialog_cancel_label(root.lang)
                        onClicked: root.cancelled()
                    }
                    PushButton {
                        objectName: "confirm_accept"
                        height: 32
                        kind: PushButton.Primary
                        caption_announced: true
                        label: K.ActionTexts.confirm_button_label(root.kind, root.lang)
                        onClicked: root.accepted()
                    }
                }
            }
        }
    }
}
