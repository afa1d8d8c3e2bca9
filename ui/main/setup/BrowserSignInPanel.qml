// Pages of a provider sign-in in the browser: waiting for the browser, the
// Google page with its retry and the app-password way out.
import Kelvaran.Globals
import Kelvaran.Widgets
import QtQuick

Column {
    id: panel
    required property var setup
    spacing: 12
    readonly property bool google_page: setup.setup_page === 3

    Loader {
        active: !panel.google_page || Accounts.sign_in_provider !== ""
        visible: active
        width: panel.width
        sourceComponent: SetupCard {
            objectName: "browser_sign_in_waiting"
            width: panel.width
            StatusLine {
                width: parent.width
                icon: "hourglass"
                text: SetupTexts.tr("Terminez la connexion dans votre navigateur…",
                                    "Finish signing in in your browser…",
                                    "Schließen Sie die Anmeldung im Browser ab…")
            }
        }
    }
    Loader {
        active: panel.google_page && Accounts.sign_in_provider === ""
        visible: active
        width: panel.width
        sourceComponent: Column {
            width: panel.width
            spacing: 8
            Loader {
                active: Accounts.oauth_state === 2
                visible: active
                width: panel.width
                sourceComponent: NoticeBox {
                    width: panel.width
                    text: SetupTexts.tr("Google a refusé la connexion. Réessayez ou utilisez un mot de passe d'application.",
                                        "Google refused the sign-in. Try again or use an app password.",
                                        "Google hat die Anmeldung abgelehnt. Erneut versuchen oder ein App-Passwort verwenden.")
                }
            }
            ProviderButton {
                objectName: "setup_google_start"
                width: panel.width
                kind: 0
                label: SetupTexts.tr("Continuer avec ", "Continue with ", "Weiter mit ") + "Google"
                onClicked: Accounts.start_oauth_sign_in("google")
            }
            LinkButton {
                height: 24
                font_size: 12.5
                text: SetupTexts.tr("Utiliser un mot de passe d'application", "Use an app password",
                                    "Ein App-Passwort verwenden")
                onClicked: {
                    Accounts.app_password_mode = true
                    Accounts.other_address_chosen = true
                    Accounts.oauth_state = 0
                }
            }
        }
    }
    SetupNotices { setup: panel.setup; width: panel.width }
}
