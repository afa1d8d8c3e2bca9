// The account page while this device is signed out: the welcome choice
// (step 0), then the sign-in card with the sign-in or sign-up form (steps 1
// and 2) or the code step (3).
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Settings

Item {
    id: root
    objectName: "signed_out_account_page"
    readonly property int step: AccountSessionGlobal.form_mode
    readonly property bool dark: Theme.dark

    implicitHeight: column.implicitHeight

    ColumnLayout {
        id: column
        width: root.width
        spacing: 16

        Loader {
            active: root.step === 0
            visible: active
            Layout.fillWidth: true
            sourceComponent: Component {
        Rectangle {
            objectName: "welcome_choice"
            implicitHeight: welcome.implicitHeight + 32
            radius: 12
            color: Palette.colors.surface
            border.width: 1
            border.color: Palette.colors.border_subtle
            ColumnLayout {
                id: welcome
                x: 16
                y: 16
                width: parent.width - 32
                spacing: 10
                Text {
                    Layout.fillWidth: true
                    text: MakerTexts.welcome_title(Language.language)
                    textFormat: Text.PlainText
                    font: Fonts.font("Nunito", 14.5, 700)
                    color: Palette.colors.text_primary
                }
                SettingsBodyText {
                    Layout.fillWidth: true
                    text: MakerTexts.welcome_text(Language.language)
                    font_size: 13
                    color: Palette.colors.text_secondary
                }
                RowLayout {
                    spacing: 8
                    SettingsChoiceChip {
                        objectName: "welcome_create_button"
                        text: MakerTexts.create_account(Language.language)
                        onClicked: AccountSessionGlobal.open_form(2)
                    }
                    SettingsButton {
                        objectName: "welcome_sign_in_button"
                        text: MakerTexts.have_account(Language.language)
                        onClicked: AccountSessionGlobal.open_form(1)
                    }
                    Item { Layout.fillWidth: true }
                }
            }
        }
            }
        }

        Rectangle {
            objectName: "account_session_card"
            visible: root.step !== 0
            Layout.fillWidth: true
            Layout.preferredHeight: visible && form.item ? form.item.implicitHeight + 32 : 0
            radius: 12
            color: Palette.colors.surface
            border.width: 1
            border.color: Palette.colors.border_subtle
            Loader {
                id: form
                x: 16
                y: 16
                width: parent.width - 32
                sourceComponent: root.step === 0 ? null : root.step === 3 ? code_form : sign_in_form
            }
        }
    }
    Component { id: sign_in_form; SignInForm {} }
    Component { id: code_form; SignInCodeForm {} }
}
