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
    // A browser sign-in is pending (the offered provider is `oauth_provider`,
    // a different thing).
    readonly property bool waiting: Accounts.sign_in_provider !== ""
    // The panel is the setup card's content, min(W - 32, 460) - 40 wide for
    // a window W wide; the Google waiting rows keep 10 more off it.
    readonly property real row_width: Math.max(panel.width - 10, 0)

    Loader {
        active: !panel.google_page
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
    // Google page while the browser works: what to do, the waiting bar and a
    // way out for an account whose organisation blocks the sign-in.
    Loader {
        objectName: "google_waiting_rows"
        active: panel.google_page && panel.waiting
        visible: active
        width: panel.width
        sourceComponent: Column {
            width: panel.width
            spacing: 12
            HintText {
                width: panel.row_width
                text: SharedTexts.finish_in_browser_text(Language.language)
            }
            ProgressBar {
                objectName: "google_waiting_bar"
                x: 0
                width: panel.row_width
                height: 6
                status_label: SharedTexts.finish_in_browser_text(Language.language)
            }
            Item {
                objectName: "google_blocked_row"
                x: 0
                width: panel.row_width
                height: 24
                LinkButton {
                    objectName: "google_blocked_link"
                    x: Math.max(parent.width - implicitWidth, 0) * 0.5
                    y: 0
                    height: 24
                    text: SetupTexts.tr("Google affiche « Accès bloqué » ?",
                                        "Google shows \u201CAccess blocked\u201D?",
                                        "Google zeigt \u201EZugriff blockiert\u201C?")
                    onClicked: Accounts.google_access_blocked()
                }
            }
        }
    }
    Loader {
        active: panel.google_page && !panel.waiting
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
                objectName: "setup_google_app_password"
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
