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

    // The card of steps 1 to 3: the sign-in or sign-up form, or the code
    // step, 16 px inside a 1 px border.
    component AccountSignInCard: Rectangle {
        id: card
        objectName: "account_session_card"
        implicitHeight: form.item ? form.item.implicitHeight + 34 : 34
        radius: 12
        color: Palette.colors.surface
        border.width: 1
        border.color: Palette.colors.border_subtle
        Loader {
            id: form
            x: 16
            y: 16
            width: card.width - 32
            sourceComponent: AccountSessionGlobal.form_mode === 3 ? code_form : sign_in_form
        }
        Component { id: sign_in_form; AccountSignInForm {} }
        Component { id: code_form; AccountCodeVerification {} }
    }

    ColumnLayout {
        id: column
        width: root.width
        spacing: 16

        Loader {
            active: root.step === 0
            visible: active
            Layout.fillWidth: true
            sourceComponent: Component {
                // Two large buttons sharing the row equally (never narrower
                // than their labels): create an account, or sign in to one.
                Item {
                    id: choice
                    objectName: "welcome_choice"
                    readonly property real half: (width - 8) / 2
                    implicitWidth: create.implicitWidth + 8 + sign_in.implicitWidth
                    implicitHeight: 48
                    SettingsFilledButton {
                        id: create
                        objectName: "welcome_create_button"
                        width: Math.max(implicitWidth, choice.half)
                        primary: true
                        text: MakerTexts.create_account(Language.language)
                        onClicked: AccountSessionGlobal.open_form(2)
                    }
                    SettingsFilledButton {
                        id: sign_in
                        objectName: "welcome_sign_in_button"
                        x: create.width + 8
                        width: Math.max(implicitWidth, choice.width - x)
                        text: MakerTexts.sign_in_choice(Language.language)
                        onClicked: AccountSessionGlobal.open_form(1)
                    }
                }
            }
        }

        // The card exists only past the welcome choice; its height is its
        // content's and the 16 px padding and 1 px border on both sides.
        Loader {
            active: root.step !== 0
            visible: active
            Layout.fillWidth: true
            Layout.preferredHeight: item ? item.implicitHeight : 0
            sourceComponent: AccountSignInCard {}
        }
    }
}
