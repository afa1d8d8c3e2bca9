// The signed-out welcome: two large buttons sharing the row equally (never
// narrower than their labels), one to create an account and one to sign in
// to an existing one; each asks the application for its step of the card.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Settings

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
