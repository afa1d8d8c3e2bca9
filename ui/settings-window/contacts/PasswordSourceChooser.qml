// Where the new contact server's password comes from: "Another password",
// typed in the form, or the password of one of the mail accounts. The
// choice lives in the form (-1: typed).
import Kelvaran.Globals
import QtQuick

Column {
    id: root
    objectName: "password_source_chooser"
    required property Item form
    readonly property bool typed_selected: Math.abs(form.password_account_index + 1) < 1e-6

    spacing: 4

    Text {
        width: root.width
        text: SettingsStrings.server_password(Language.language)
        textFormat: Text.PlainText
        font: Fonts.font("Nunito", 12.5, 600)
        color: Palette.colors.text_secondary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Item {
        width: root.width
        height: 30
        Rectangle {
            id: pill
            objectName: "another_password_pill"
            width: pill_label.implicitWidth + 24
            height: 30
            radius: 15
            border.width: 1
            border.color: root.typed_selected ? Palette.colors.accent_fixed : Palette.colors.border_strong
            color: root.typed_selected ? Palette.colors.selected_background : "transparent"
            Text {
                id: pill_label
                x: (pill.width - width) / 2
                y: (30 - height) / 2
                text: SettingsStrings.another_password(Language.language)
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font: Fonts.font("Nunito", 13, 400)
                color: Palette.colors.text_primary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: root.form.password_account_index = -1
            }
        }
    }
    Repeater {
        model: AccountsGlobal.accounts
        delegate: AccountPasswordChipRow {
            required property int index
            required property var model
            objectName: "password_chip_row_" + index
            width: root.width
            form: root.form
            email: model.email
            kind: model.sign_in_kind
        }
    }
}
