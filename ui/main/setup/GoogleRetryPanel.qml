// The Google sign-in page: sign-in by invitation (or Google's refusal), the
// setup's notice and the abandoned sign-in's, the Google button (greyed
// while the browser works, with the waiting rows under it) and the
// app-password way out, which stays offered throughout.
import Kelvaran.Globals
import Kelvaran.Widgets
import QtQuick

Column {
    id: panel
    objectName: "google_retry_rows"
    required property var setup
    spacing: 10
    // A browser sign-in is pending (the offered provider is `oauth_provider`,
    // a different thing).
    readonly property bool waiting: Accounts.sign_in_provider !== ""

    GoogleInvitationNotice {
        id: google_notice
        objectName: "setup_google_notice"
        width: panel.width
        oauth_state: Accounts.oauth_state
        // Two ways: "Learn more" assigns the notice's flag, which ends a
        // plain binding, so the global's changes are pushed.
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
        spacing: 10
        notice_first: true
    }
    ProviderButton {
        objectName: "setup_google_start"
        width: panel.width
        kind: 0
        enabled: !panel.waiting
        label: Accounts.oauth_state === OauthState.Refused
            ? SetupTexts.tr("Réessayer avec Google", "Try Google again", "Erneut mit Google versuchen")
            : SetupTexts.tr("Continuer avec Google", "Continue with Google", "Weiter mit Google")
        onClicked: Accounts.start_oauth_sign_in("google")
    }
    // While the browser works: what to do, the waiting bar and a way out for
    // an account whose organisation blocks the sign-in.
    Loader {
        objectName: "google_waiting_rows"
        active: panel.waiting
        visible: active
        width: panel.width
        sourceComponent: Column {
            width: panel.width
            spacing: 10
            HintText {
                objectName: "google_waiting_hint"
                width: panel.width
                font_weight: 600
                text: SharedTexts.finish_in_browser_text(Language.language)
            }
            ProgressBar {
                objectName: "google_waiting_bar"
                width: panel.width
                height: 6
                status_label: SharedTexts.finish_in_browser_text(Language.language)
            }
            Item {
                objectName: "google_blocked_row"
                width: panel.width
                height: 24
                LinkButton {
                    objectName: "google_blocked_link"
                    x: Math.max(parent.width - implicitWidth, 0) * 0.5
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
        width: panel.width
        height: 32
        kind: PushButton.Primary
        icon: "key"
        caption_announced: true
        label: SharedTexts.app_password_label(Language.language)
        onClicked: Accounts.setup_use_app_password()
    }
}
