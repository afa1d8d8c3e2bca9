// The amber box of a reply to an encrypted email that will go out
// unencrypted: why it cannot be encrypted, what becomes of the quote of
// the encrypted email, and while the quote is still there the button that
// removes it.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

Rectangle {
    id: root
    // The width of the slot that holds the row.
    property real slot_width: 0
    readonly property real lang: Language.language
    readonly property color muted: Palette.colors.text_secondary
    function pick(fr, en, de) {
        return Math.abs(lang - 1) < 1e-6 ? en : Math.abs(lang - 2) < 1e-6 ? de : fr
    }
    readonly property color warning_text: Palette.colors.google_notice_refused_text
    readonly property bool offer_remove_quote: Composer.reply_quotes_encrypted && !Composer.quote_removed
    objectName: "reply_security_unencrypted"
    width: root.slot_width
    implicitHeight: warning.implicitHeight + 20
    radius: 8
    color: Palette.colors.badge_background_1
    border.width: 1
    border.color: Palette.colors.reply_notice_border

    ColumnLayout {
        id: warning
        x: 12
        y: 10
        width: parent.width - 24
        spacing: 4
        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            Icon {
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: 2
                name: "lock_open"
                size: 14
                tint: root.warning_text
            }
            Text {
                objectName: "reply_security_unencrypted_title"
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: Composer.encryption_unsupported_here
                      ? root.pick("Partira en clair : cet appareil ne sait pas chiffrer cette réponse.",
                                  "Will be sent unencrypted: this device cannot encrypt this reply.",
                                  "Wird unverschlüsselt gesendet: Dieses Gerät kann diese Antwort nicht verschlüsseln.")
                      : root.pick("Partira en clair : pas de clé de chiffrement pour ",
                                  "Will be sent unencrypted: no encryption key for ",
                                  "Wird unverschlüsselt gesendet: kein Verschlüsselungsschlüssel für ")
                        + Composer.missing_key_recipients + "."
                wrapMode: Text.Wrap
                font.pointSize: 13 * 0.75
                font.weight: Font.Bold
                color: root.warning_text
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        Text {
            objectName: "reply_security_unencrypted_body"
            textFormat: Text.PlainText
            Layout.fillWidth: true
            Layout.leftMargin: 20
            text: Composer.quote_removed
                  ? root.pick("Citation retirée. Votre réponse à un mail chiffré partirait quand même en clair.",
                              "Quote removed. Your reply to an encrypted email would still be sent unencrypted.",
                              "Zitat entfernt. Ihre Antwort auf eine verschlüsselte E-Mail würde trotzdem unverschlüsselt gesendet.")
                  : root.pick("La citation du mail chiffré serait lisible en chemin et sur les serveurs.",
                              "The quote from the encrypted email would be readable in transit and on the servers.",
                              "Das Zitat aus der verschlüsselten E-Mail wäre unterwegs und auf den Servern lesbar.")
            wrapMode: Text.Wrap
            font.pointSize: 13 * 0.75
            color: root.warning_text
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Loader {
            active: root.offer_remove_quote
            visible: active
            Layout.leftMargin: 20
            Layout.preferredWidth: item ? item.width : 0
            Layout.preferredHeight: active ? 30 : 0
            sourceComponent: RemoveQuoteButton {}
        }
    }
}
