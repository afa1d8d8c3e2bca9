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

    // Waiting for the browser: what to do, with a bar that runs until the
    // sign-in answers.
    Loader {
        active: !panel.google_page
        visible: active
        width: panel.width
        sourceComponent: Column {
            objectName: "browser_sign_in_waiting"
            width: panel.width
            spacing: 14
            HintText {
                objectName: "browser_sign_in_hint"
                width: panel.width
                font_size: 14.5
                font_weight: 600
                text: SharedTexts.finish_in_browser_text(Language.language)
            }
            ProgressBar {
                objectName: "browser_sign_in_bar"
                width: panel.width
                height: 6
                status_label: SharedTexts.finish_in_browser_text(Language.language)
            }
        }
    }
    // The Google page: sign-in by invitation (or Google's refusal), the
    // notice of an abandoned sign-in, the retry (greyed while the browser
    // works, with the waiting rows under it) and the app-password way out,
    // which stays offered throughout.
    Loader {
        objectName: "google_retry_rows"
        active: panel.google_page
        visible: active
        width: panel.width
        sourceComponent: Column {
            width: panel.width
            spacing: 10
            GoogleInvitationNotice {
                id: google_notice
                objectName: "setup_google_notice"
                width: panel.width
                oauth_state: Accounts.oauth_state
                // Two ways: "Learn more" assigns the notice's flag, which
                // ends a plain binding, so the global's changes are pushed.
                expanded: Accounts.invitation_details_open
                onExpandedChanged: Accounts.invitation_details_open = expanded
                Connections {
                    target: Accounts
                    function onInvitation_details_openChanged() {
                        google_notice.expanded = Accounts.invitation_details_open
                    }
                }
                onCreate_app_password: Accounts.open_url("https://myaccount.google.com/apppasswords")
                onRequest_invitation: Accounts.open_url("mailto:assistance@kelvaran.app")
            }
            // The setup's notice, then the abandoned sign-in's.
            SetupNotices {
                objectName: "setup_google_notices"
                setup: panel.setup
                width: panel.width
                notice_first: true
            }
            ProviderButton {
                objectName: "setup_google_start"
                width: panel.width
                kind: 0
                enabled: !panel.waiting
                label: Accounts.oauth_state === 2
                    ? SetupTexts.tr("Réessayer avec Google", "Try Google again", "Erneut mit Google versuchen")
                    : SetupTexts.tr("Continuer avec Google", "Continue with Google", "Weiter mit Google")
                onClicked: Accounts.start_oauth_sign_in("google")
            }
            // While the browser works: what to do, the waiting bar and a way
            // out for an account whose organisation blocks the sign-in.
            Loader {
                objectName: "google_waiting_rows"
                active: panel.waiting
                visible: active
                width: panel.width
                sourceComponent: Column {
                    width: panel.width
                    spacing: 10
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
            PushButton {
                objectName: "setup_google_app_password"
                height: 32
                width: Math.min(implicitWidth, panel.width)
                kind: PushButton.Primary
                icon: "key"
                label: SetupTexts.tr("Mot de passe d'application", "App password", "App-Passwort")
                onClicked: Accounts.setup_use_app_password()
            }
        }
    }
    Loader {
        active: !panel.google_page
        visible: active
        width: panel.width
        sourceComponent: SetupNotices { setup: panel.setup; width: panel.width }
    }
}
