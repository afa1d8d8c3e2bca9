// The notices the address and password pages share: an abandoned browser
// sign-in and the setup's own notice (server texts shown as they came).
import Kelvaran.Globals
import Kelvaran.Widgets
import QtQuick

Column {
    id: box
    required property var setup
    spacing: 8
    Loader {
        active: Accounts.browser_sign_in_abandoned
        visible: active
        width: box.width
        sourceComponent: NoticeBox {
            width: box.width
            text: SetupTexts.tr("Pas de réponse du navigateur : connexion abandonnée. Réessayez.",
                                "No response from the browser: sign-in abandoned. Try again.",
                                "Keine Antwort vom Browser: Anmeldung abgebrochen. Versuchen Sie es erneut.")
        }
    }
    Loader {
        active: box.setup.win !== null && SetupTexts.shown(box.setup.win.setup_notice)
        visible: active
        width: box.width
        sourceComponent: NoticeBox {
            objectName: "setup_notice_box"
            width: box.width
            text: SetupTexts.notice_text(box.setup.win.setup_notice)
        }
    }
}
