// The sign-in repair over the main window, for the account at
// `Accounts.reauth_account_index`: the provider sign-in again in the
// browser for a Google or Microsoft account, else a new password. A failed
// attempt is said under the field; a server certificate that does not
// verify is shown by its fingerprint and may be accepted as itself. A
// certificate the server changed is reviewed without a password: the one
// trusted before beside the one presented now.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

ModalFrame {
    id: panel
    objectName: "reauth_panel"
    name_prefix: "reauth"
    max_card_width: 420
    width: parent ? parent.width : 800
    height: parent ? parent.height : 600

    property string new_password: ""
    // The fingerprint the user accepted here; a different certificate is
    // asked about again.
    property string accepted_fingerprint: ""
    readonly property bool certificate_accepted: accepted_fingerprint !== ""
    property bool google_notice_expanded: false
    // A repair opens without a certificate problem left from before; a
    // review opens on the certificate it shows.
    Component.onCompleted: if (!Accounts.reauth_certificate_review) Accounts.reauth_certificate_offered = false

    property int rows_revision: 0
    Connections {
        target: Accounts.accounts
        ignoreUnknownSignals: true
        function onDataChanged() { panel.rows_revision++ }
        function onModelReset() { panel.rows_revision++ }
        function onRowsInserted() { panel.rows_revision++ }
        function onRowsRemoved() { panel.rows_revision++ }
    }
    readonly property bool has_account: { rows_revision; return Accounts.reauth_account_index >= 0 && Accounts.accounts && Accounts.reauth_account_index < Accounts.accounts.count }
    readonly property var row: { rows_revision; return has_account ? AccountsTexts.row_at(Accounts.accounts, Accounts.reauth_account_index) : AccountsTexts.empty_row }
    readonly property bool provider_sign_in: has_account && !Accounts.reauth_password_mode && (AccountsTexts.same(row.sign_in_kind, 1) || AccountsTexts.same(row.sign_in_kind, 2))
    readonly property bool refused: row.sign_in_refused === true || row.needs_reconnect === true
    readonly property real part_width: Math.min(width - 32, 420) - 50
    readonly property bool review: Accounts.reauth_certificate_review
    readonly property bool certificate_prompt: Accounts.reauth_certificate_offered
        && (review || accepted_fingerprint !== Accounts.reauth_certificate_fingerprint)

    title: review ? (Accounts.reauth_certificate_previous !== ""
                     ? AccountsTexts.tr("Le certificat du serveur a changé", "The server's certificate changed",
                                        "Das Zertifikat des Servers hat sich geändert")
                     : AccountsTexts.tr("Certificat du serveur non reconnu", "Server certificate not recognised",
                                        "Serverzertifikat nicht erkannt"))
        : Accounts.reauth_password_mode ? SharedTexts.app_password_label(Language.language)
        : has_account && !refused && AccountsTexts.same(row.sign_in_kind, 0) ? SharedTexts.change_password_label(Language.language)
        : SharedTexts.sign_in_again_label(Language.language)
    subtitle: has_account ? row.email : ""
    secondary_text: SharedTexts.account_close_label(Language.language)
    primary_text: Accounts.reauth_busy ? AccountsTexts.tr("Connexion…", "Connecting…", "Verbindung…")
        : review ? AccountsTexts.tr("Accepter le nouveau certificat", "Accept the new certificate",
                                    "Neues Zertifikat akzeptieren")
        : provider_sign_in ? AccountsTexts.tr("Se reconnecter avec ", "Sign in again with ", "Erneut mit ")
                             + SharedTexts.sign_in_method_label(row.sign_in_kind, Language.language)
                             + AccountsTexts.tr("", "", " anmelden")
        : SharedTexts.sign_in_again_label(Language.language)
    primary_enabled: !Accounts.reauth_busy && (review || provider_sign_in || new_password !== "")

    function retry(accept) {
        Accounts.retry_sign_in(row.id, new_password, accept)
    }
    onPrimary_clicked: {
        if (!primary_enabled) return
        if (review) Accounts.accept_certificate_change(row.id)
        else if (provider_sign_in) Accounts.reauth_with_provider(row.id)
        else retry(certificate_accepted)
    }
    onSecondary_clicked: Accounts.cancel_reauth()
    // A password check under way is not given up by a stray click.
    onBackdrop_clicked: if (!(Accounts.reauth_busy && !provider_sign_in)) Accounts.cancel_reauth()

    // The parts of the panel's column, each present while its condition
    // holds; `host` is the panel.
    component SignInMethodExplanation: HintText {
        property var host: null
        readonly property string method: host ? SharedTexts.sign_in_method_label(host.row.sign_in_kind, Language.language) : ""
        readonly property string address: host ? host.row.email : ""
        width: host ? host.part_width : 0
        font_size: 13.5
        color: Palette.colors.text_secondary
        text: AccountsTexts.tr("Ce compte se connecte avec " + method + ". Autorisez de nouveau Kelvaran, avec l'adresse " + address + ".",
                               "This account signs in with " + method + ". Authorise Kelvaran again, using the address " + address + ".",
                               "Dieses Konto meldet sich mit " + method + " an. Autorisieren Sie Kelvaran erneut, mit der Adresse " + address + ".")
    }
    component GoogleRenewalNote: HintText {
        property var host: null
        width: host ? host.part_width : 0
        font_size: 13.5
        color: Palette.colors.text_secondary
        text: AccountsTexts.tr("Sur invitation, Google demande ce renouvellement chaque semaine. Normal, rien n'est perdu.",
                               "During the invite-only phase, Google asks for this renewal weekly. Normal, nothing is lost.",
                               "In der Einladungsphase verlangt Google diese Erneuerung wöchentlich. Normal, nichts geht verloren.")
    }
    component GoogleRefusalNotice: GoogleInvitationNotice {
        id: refusal_notice
        property var host: null
        width: host ? host.part_width : 0
        oauth_state: OauthState.Refused
        // Both ways: the panel's value opens or folds the notice, also after
        // "Learn more" replaced this binding, and the notice's own opening
        // goes back to the panel.
        expanded: host ? host.google_notice_expanded : false
        onExpandedChanged: if (host) host.google_notice_expanded = expanded
        Connections {
            target: refusal_notice.host
            function onGoogle_notice_expandedChanged() {
                refusal_notice.expanded = refusal_notice.host.google_notice_expanded
            }
        }
        onCreate_app_password: Accounts.open_url("https://myaccount.google.com/apppasswords")
        onRequest_invitation: Accounts.open_url("mailto:assistance@kelvaran.app")
    }
    component AppPasswordSwitch: Item {
        property var host: null
        width: host ? host.part_width : 0
        implicitHeight: 32
        height: 32
        PushButton {
            objectName: "use_app_password"
            height: 32
            // Its content's width within the column, never so narrow that
            // its padding no longer fits.
            width: Math.max(minimum_width, Math.min(implicitWidth, parent.width))
            label: AccountsTexts.tr("Utiliser un mot de passe d'application", "Use an app password", "App-Passwort verwenden")
            onClicked: Accounts.use_app_password(parent.host ? parent.host.row.id : "")
        }
    }
    component AppPasswordHint: HintText {
        property var host: null
        width: host ? host.part_width : 0
        font_size: 13.5
        color: Palette.colors.text_secondary
        text: SharedTexts.app_password_hint(Language.language)
    }
    component PasswordReentry: TextField {
        property var host: null
        objectName: "reauth_password_field"
        width: host ? host.part_width : 0
        label: Accounts.reauth_password_mode ? SharedTexts.app_password_label(Language.language)
            : AccountsTexts.tr("Nouveau mot de passe", "New password", "Neues Passwort")
        placeholder: "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022"
        password: !Accounts.reauth_password_shown
        trailing_icon: Accounts.reauth_password_shown ? "eye_off" : "eye"
        trailing_icon_label: Accounts.reauth_password_shown ? AccountsTexts.tr("Masquer", "Hide", "Verbergen")
                                                    : AccountsTexts.tr("Afficher", "Show", "Anzeigen")
        enabled: !Accounts.reauth_busy
        autofocus: true
        text: host ? host.new_password : ""
        onEdited: function(t) { if (host) host.new_password = t }
        onTrailing_icon_clicked: Accounts.reauth_password_shown = !Accounts.reauth_password_shown
        onAccepted: if (host && host.new_password !== "") host.retry(host.certificate_accepted)
    }
    component ReauthResultNotice: NoticeBox {
        property var host: null
        objectName: "reauth_result_text"
        width: host ? host.part_width : 0
        text: AccountsTexts.status_text(Accounts.reauth_notice)
    }
    component TlsCertificatePrompt: Column {
        id: prompt
        property var host: null
        readonly property bool review: host ? host.review : false
        width: host ? host.part_width : 0
        spacing: 8
        NoticeBox {
            objectName: "tls_certificate_text"
            width: prompt.width
            warning: true
            text: prompt.review && Accounts.reauth_certificate_previous !== ""
                  ? AccountsTexts.tr("Certificat approuvé jusqu'ici (SHA-256) :", "Certificate trusted until now (SHA-256):",
                                     "Bisher vertrautes Zertifikat (SHA-256):")
                    + "\n" + Accounts.reauth_certificate_previous
                    + "\n" + AccountsTexts.tr("Certificat présenté maintenant :", "Certificate presented now:",
                                              "Jetzt vorgelegtes Zertifikat:")
                    + "\n" + Accounts.reauth_certificate_fingerprint
                    + "\n" + AccountsTexts.tr("N'acceptez le nouveau que si votre fournisseur a annoncé ce changement.",
                                              "Accept the new one only if your provider announced this change.",
                                              "Akzeptieren Sie das neue nur, wenn Ihr Anbieter diese Änderung angekündigt hat.")
                  : AccountsTexts.tr("Certificat TLS non vérifiable", "TLS certificate can't be verified",
                                     "TLS-Zertifikat nicht überprüfbar")
                    + "\n" + AccountsTexts.tr("Empreinte SHA-256 :", "SHA-256 fingerprint:", "SHA-256-Fingerabdruck:")
                    + "\n" + Accounts.reauth_certificate_fingerprint
        }
        PushButton {
            objectName: "tls_certificate_accept"
            // In a review the panel's own button accepts.
            visible: !prompt.review
            height: 32
            width: Math.min(implicitWidth, prompt.width)
            enabled: !Accounts.reauth_busy
            label: AccountsTexts.tr("Accepter le certificat et se reconnecter", "Accept the certificate and sign in again",
                                    "Zertifikat akzeptieren und erneut anmelden")
            onClicked: {
                if (!prompt.host) return
                prompt.host.accepted_fingerprint = Accounts.reauth_certificate_fingerprint
                prompt.host.retry(true)
            }
        }
    }

    Loader {
        objectName: "sign_in_method_explanation"
        active: panel.provider_sign_in
        visible: active
        width: panel.part_width
        sourceComponent: Component { SignInMethodExplanation { host: panel } }
    }
    Loader {
        objectName: "google_renewal_note"
        active: panel.provider_sign_in && AccountsTexts.same(panel.row.sign_in_kind, 1)
        visible: active
        width: panel.part_width
        sourceComponent: Component { GoogleRenewalNote { host: panel } }
    }
    Loader {
        objectName: "google_refusal_notice"
        active: panel.provider_sign_in && Accounts.reauth_google_refused
        visible: active
        width: panel.part_width
        sourceComponent: Component { GoogleRefusalNotice { host: panel } }
    }
    Loader {
        objectName: "app_password_switch"
        active: panel.provider_sign_in && Accounts.reauth_google_refused
        visible: active
        width: panel.part_width
        sourceComponent: Component { AppPasswordSwitch { host: panel } }
    }
    Loader {
        objectName: "app_password_hint"
        active: Accounts.reauth_password_mode
        visible: active
        width: panel.part_width
        sourceComponent: Component { AppPasswordHint { host: panel } }
    }
    Loader {
        objectName: "password_reentry"
        active: !panel.provider_sign_in && !panel.review
        visible: active
        width: panel.part_width
        sourceComponent: Component { PasswordReentry { host: panel } }
    }
    Loader {
        objectName: "reauth_result_notice"
        active: !AccountsTexts.same(Accounts.reauth_notice.kind, 0)
        visible: active
        width: panel.part_width
        sourceComponent: Component { ReauthResultNotice { host: panel } }
    }
    Loader {
        objectName: "tls_certificate_prompt"
        active: panel.certificate_prompt
        visible: active
        width: panel.part_width
        sourceComponent: Component { TlsCertificatePrompt { host: panel } }
    }
}
