// Asked before the password leaves: servers the detection found outside the
// address's own domain, or a connection without encryption.
import Kelvaran.Globals
import Kelvaran.Widgets
import QtQuick

Column {
    id: warning
    objectName: "server_warning"
    required property var setup
    spacing: 8
    NoticeBox {
        warning: true
        width: warning.width
        text: (Accounts.foreign_servers_warning !== ""
               ? SetupTexts.tr("Le mot de passe serait envoyé à des serveurs hors de votre domaine : ",
                               "The password would be sent to servers outside your domain: ",
                               "Das Passwort würde an Server außerhalb Ihrer Domain gesendet: ")
                 + Accounts.foreign_servers_warning : "")
              + (Accounts.foreign_servers_warning !== "" && Accounts.unencrypted_warning ? "\n" : "")
              + (Accounts.unencrypted_warning
                 ? SetupTexts.tr("Sans chiffrement, le mot de passe et les messages passeraient en clair sur le réseau.",
                                 "Without encryption, the password and messages would cross the network in clear.",
                                 "Ohne Verschlüsselung gingen Passwort und Nachrichten im Klartext über das Netz.")
                 : "")
    }
    PushButton {
        objectName: "server_warning_confirm"
        kind: PushButton.Neutral
        height: 32
        width: Math.min(implicitWidth, warning.width)
        enabled: !warning.setup.account_test_running
        label: SetupTexts.tr("Je fais confiance à ces serveurs, continuer", "I trust these servers, continue",
                            "Ich vertraue diesen Servern, weiter")
        onClicked: Accounts.confirm_servers_and_retry()
    }
}
