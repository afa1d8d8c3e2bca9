// The server's certificate did not verify: its SHA-256 fingerprint, so the
// user can compare it with the one the provider publishes, and the offer to
// accept exactly that certificate for this address.
import Kelvaran.Globals
import Kelvaran.Widgets
import QtQuick

Column {
    id: notice
    objectName: "certificate_notice"
    required property var setup
    spacing: 8
    NoticeBox {
        objectName: "certificate_notice_text"
        warning: true
        width: notice.width
        text: SetupTexts.tr("Certificat TLS non vérifiable", "TLS certificate can't be verified",
                            "TLS-Zertifikat nicht überprüfbar") + "\n"
              + SetupTexts.tr("Certificat du serveur non conforme (nom différent ou auto-signé). Fréquent en hébergement mutualisé.",
                              "Server certificate mismatch (different host name or self-signed). Common on shared hosting.",
                              "Serverzertifikat passt nicht (anderer Hostname oder selbstsigniert). Häufig bei Shared Hosting.")
              + "\n" + SetupTexts.tr("Empreinte SHA-256 :", "SHA-256 fingerprint:", "SHA-256-Fingerabdruck:")
              + "\n" + Accounts.certificate_fingerprint
    }
    PushButton {
        objectName: "certificate_accept"
        kind: PushButton.Plain
        // Outlined, so that it reads as the button it is, not as a line of
        // the notice's text.
        outlined: true
        height: 32
        width: Math.min(implicitWidth, notice.width)
        enabled: !notice.setup.account_test_running
        label: SetupTexts.tr("Accepter le certificat et se connecter", "Accept the certificate and sign in",
                            "Zertifikat akzeptieren und anmelden")
        onClicked: Accounts.accept_certificate_and_retry()
    }
}
