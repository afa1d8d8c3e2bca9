// The confirmation that opens under the sign-out row: what signing out
// means for this device, "Sign out" in the primary look and Cancel.
// Both close it; "Sign out" closes it before the sign-out starts.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

ModalScope {
    id: root
    objectName: "sign_out_confirm"
    // It holds the keyboard while it asks; Escape closes it as Cancel does.
    Accessible.role: Accessible.Dialog
    Accessible.name: MakerTexts.sign_out_title(Language.language)
    onEscape_pressed: AccountSessionGlobal.sign_out_confirm_open = false
    implicitHeight: 4 + column.implicitHeight + 16 + 24

    ColumnLayout {
        id: column
        x: 16
        y: 4
        width: Math.max(0, root.width - 32)
        spacing: 8
        Text {
            objectName: "sign_out_confirm_title"
            Layout.fillWidth: true
            text: MakerTexts.sign_out_title(Language.language)
            textFormat: Text.PlainText
            font: Fonts.font("Nunito", 13.5, 700)
            color: Palette.colors.text_primary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        SettingsBodyText {
            Layout.fillWidth: true
            font_size: 13
            color: Palette.colors.text_secondary
            text: MakerTexts.sign_out_text(Language.language)
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 32
            spacing: 8
            SettingsButton {
                objectName: "sign_out_confirm_button"
                Layout.minimumWidth: 40
                primary: true
                text: MakerTexts.sign_out(Language.language)
                onClicked: {
                    AccountSessionGlobal.sign_out_confirm_open = false
                    AccountSessionGlobal.sign_out()
                }
            }
            SettingsButton {
                objectName: "sign_out_cancel"
                Layout.minimumWidth: 40
                text: SettingsStrings.cancel(Language.language)
                onClicked: AccountSessionGlobal.sign_out_confirm_open = false
            }
            Item { Layout.fillWidth: true }
        }
    }
}
