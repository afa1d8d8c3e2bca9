// The signed-out card past the welcome: the sign-in or sign-up form, or
// the code step while the step is 3. Going between signing in and signing
// up keeps the same form; its height is its content's with the 16 px
// padding and the 1 px border on both sides.
import Kelvaran.Globals
import QtQuick

Rectangle {
    id: root
    objectName: "account_session_card"
    readonly property bool code_step: AccountSessionGlobal.form_mode === FormMode.Verify
    implicitHeight: form.item ? form.item.implicitHeight + 34 : 34
    radius: 12
    color: Palette.colors.surface
    border.width: 1
    border.color: Palette.colors.border_subtle
    Loader {
        id: form
        x: 16
        y: 16
        width: root.width - 32
        sourceComponent: root.code_step ? code_form : sign_in_form
    }
    Component { id: sign_in_form; AccountSignInForm {} }
    Component { id: code_form; AccountCodeVerification {} }
}
