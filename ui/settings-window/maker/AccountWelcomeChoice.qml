// The signed-out welcome: two large buttons sharing the row equally (never
// narrower than their labels), one to create an account and one to sign in
// to an existing one; each asks the application for its step of the card.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    id: choice
    objectName: "welcome_choice"
    // The row less its gap, shared equally; a button whose label needs more
    // than half keeps its label's width and the other takes what is left,
    // never less than its own label.
    readonly property real shared: width - 8
    readonly property real create_width: create.implicitWidth > shared / 2 ? create.implicitWidth
        : sign_in.implicitWidth > shared / 2 ? Math.max(create.implicitWidth, shared - sign_in.implicitWidth)
        : shared / 2
    implicitWidth: create.implicitWidth + 8 + sign_in.implicitWidth
    implicitHeight: 48
    SettingsFilledButton {
        id: create
        objectName: "welcome_create_button"
        width: choice.create_width
        primary: true
        text: MakerTexts.create_account(Language.language)
        onClicked: AccountSessionGlobal.open_form(FormMode.SignUp)
    }
    SettingsFilledButton {
        id: sign_in
        objectName: "welcome_sign_in_button"
        x: create.width + 8
        width: Math.max(implicitWidth, choice.shared - create.width)
        text: MakerTexts.sign_in_choice(Language.language)
        onClicked: AccountSessionGlobal.open_form(FormMode.SignIn)
    }
}
