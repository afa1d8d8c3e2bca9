// The signed-out card past the welcome: the sign-in or sign-up form, or
// the code step while the step is 3. Going between signing in and signing
// up keeps the same form; its height is its content's with the 16 px
// padding and the 1 px border on both sides. The card holds the keyboard
// as a dialog does: opened from the welcome's button by the keyboard, it
// takes it (its fields do not: Tab goes into them); Escape does what its
// Cancel does (back to the welcome choice), and the keyboard goes back to
// the choice's button that opened the card.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Rectangle {
    id: root
    objectName: "account_session_card"
    readonly property bool code_step: AccountSessionGlobal.form_mode === FormMode.Verify
    implicitHeight: form.item ? form.item.implicitHeight + 34 : 34
    radius: 12
    color: Palette.colors.surface
    border.width: 1
    border.color: Palette.colors.border_subtle
    ModalScope {
        objectName: "account_session_keys"
        anchors.fill: parent
        Accessible.role: Accessible.Dialog
        Accessible.name: root.code_step ? TextFill.fill(MakerTexts.verify_title(Language.language), [AccountSessionGlobal.verify_address])
                       : AccountSessionGlobal.form_mode === FormMode.SignUp ? MakerTexts.signup_title(Language.language)
                       : MakerTexts.signin_title(Language.language)
        onEscape_pressed: AccountSessionGlobal.reset_form()
        // Only from the welcome's button that opened it: a form that shows
        // while the keyboard is elsewhere (a field the user types in) leaves
        // it there, as the code step that follows the form does.
        takes_keyboard_from: function(held) { return held !== null && held.objectName.startsWith("welcome_") }
        Loader {
            id: form
            x: 16
            y: 16
            width: root.width - 32
            sourceComponent: root.code_step ? code_form : sign_in_form
        }
    }
    Component { id: sign_in_form; AccountSignInForm {} }
    Component { id: code_form; AccountCodeVerification {} }
}
