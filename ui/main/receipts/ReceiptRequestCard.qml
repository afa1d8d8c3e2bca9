// The sender of a received message asks for a read receipt: the request
// sentence with "Send receipt" and "Ignore", both the filled accent
// button. Nothing is sent without the user's click.
import QtQuick
import Kelvaran.Globals as K
import Kelvaran.Widgets

Rectangle {
    id: root
    property string text: ""
    property string primary_label: ""
    property string secondary_label: ""
    // The two labels under the names of the buttons they name.
    property alias send_label: root.primary_label
    property alias ignore_label: root.secondary_label
    // An envelope with a check mark at its lower right.
    property string icon: "mail_check"
    signal primary_clicked()
    signal secondary_clicked()

    implicitHeight: 44
    radius: 10
    color: K.Palette.colors.surface
    border.width: 1
    border.color: K.Palette.colors.border_subtle
    Accessible.role: Accessible.Grouping
    Accessible.name: K.SharedTexts.read_receipt_requested_label(K.Language.language)

    Row {
        id: row
        x: 14
        width: root.width - 14 - 6
        height: 44
        spacing: 10
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            source: root.icon
            size: 16
            tint: K.Palette.colors.accent
            Accessible.ignored: true
        }
        Text {
            objectName: "receipt_request_text"
            width: Math.max(0, row.width - 16 - 10 - buttons.width - (buttons.width > 0 ? 10 : 0))
            height: 44
            verticalAlignment: Text.AlignVCenter
            text: root.text
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 13
            color: K.Palette.colors.text_secondary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Row {
            id: buttons
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            // An absent button takes no place and no spacing: an unloaded
            // Loader keeps the size of its last button, so it hides too.
            Loader {
                active: root.primary_label !== ""
                visible: active
                sourceComponent: PushButton {
                    objectName: "receipt_send_button"
                    kind: PushButton.Primary
                    label: root.primary_label
                    onClicked: root.primary_clicked()
                }
            }
            Loader {
                active: root.secondary_label !== ""
                visible: active
                sourceComponent: PushButton {
                    objectName: "receipt_ignore_button"
                    kind: PushButton.Primary
                    label: root.secondary_label
                    onClicked: root.secondary_clicked()
                }
            }
        }
    }
}
