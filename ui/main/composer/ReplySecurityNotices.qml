// How the reply being written will be protected: at most one row, chosen by
// Composer.reply_encryption_state (1 the recipients' keys are being
// checked, 2 it will be encrypted, with a note when the user has no key of
// their own or the draft stays on this device, 3 a reply to an encrypted
// email that is encrypted when every recipient has a known key, 4 it will
// go out unencrypted, with the action that removes the quote of the
// encrypted email). Nothing to show: no height. The inline reply and the
// composer window each hold one.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

Item {
    id: root
    objectName: "reply_security_notices"

    readonly property real lang: Language.language
    readonly property bool english: Math.abs(lang - 1) < 1e-6
    readonly property bool german: Math.abs(lang - 2) < 1e-6
    readonly property int state_kind: {
        const s = Composer.reply_encryption_state
        return s >= 1 && s <= 4 ? s : 0
    }
    readonly property color muted: Palette.colors.text_secondary
    readonly property color warning_text: Palette.colors.google_notice_refused_text
    readonly property bool offer_remove_quote: Composer.reply_quotes_encrypted && !Composer.quote_removed

    function pick(fr, en, de) { return english ? en : german ? de : fr }

    implicitHeight: stack.implicitHeight
    height: implicitHeight

    ColumnLayout {
        id: stack
        width: root.width
        spacing: 0

        // 1: the recipients' keys are being checked.
        Loader {
            active: root.state_kind === 1
            visible: active
            Layout.fillWidth: true
            Layout.preferredHeight: active ? 28 : 0
            sourceComponent: RowLayout {
                objectName: "reply_security_checking"
                x: 4
                width: root.width - 4
                height: 28
                spacing: 6
                Icon {
                    name: "lock"
                    size: 13
                    tint: root.muted
                }
                Text {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: SharedTexts.checking_recipient_keys_text(root.lang)
                    font.pointSize: 12.5 * 0.75
                    color: root.muted
                    maximumLineCount: 1
                    verticalAlignment: Text.AlignVCenter
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }

        // 2: it will be encrypted.
        Loader {
            active: root.state_kind === 2
            visible: active
            Layout.fillWidth: true
            Layout.preferredHeight: active ? 32 : 0
            sourceComponent: RowLayout {
                objectName: "reply_security_encrypted"
                x: 4
                width: root.width - 4
                height: 32
                spacing: 8
                Rectangle {
                    Layout.preferredWidth: badge_text.implicitWidth + 34
                    Layout.preferredHeight: 24
                    Layout.alignment: Qt.AlignTop
                    Layout.topMargin: 4
                    radius: 12
                    color: Palette.colors.badge_background_3
                    Icon {
                        x: 10
                        y: 5.5
                        name: "lock"
                        size: 13
                        tint: Palette.colors.badge_accent_3
                    }
                    Text {
                        id: badge_text
                        objectName: "reply_security_badge"
                        textFormat: Text.PlainText
                        x: 28
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.pick("Sera chiffré (", "Will be encrypted (", "Wird verschlüsselt (")
                              + Composer.encryption_scheme + ")"
                        font.pointSize: 12.5 * 0.75
                        font.weight: Font.Bold
                        color: Palette.colors.badge_accent_3
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
                Loader {
                    active: Composer.encryption_key_flag
                    visible: active
                    Layout.fillWidth: true
                    Layout.preferredHeight: 32
                    sourceComponent: Text {
                        objectName: "reply_security_no_own_key"
                        textFormat: Text.PlainText
                        height: 32
                        text: SharedTexts.sent_copy_unreadable_warning(root.lang)
                        font.pointSize: 12.5 * 0.75
                        color: Palette.colors.warning_text
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        verticalAlignment: Text.AlignVCenter
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
                // The missing key of one's own says more than where the draft stays.
                Loader {
                    active: Composer.draft_local_only && !Composer.encryption_key_flag
                    visible: active
                    Layout.fillWidth: true
                    Layout.preferredHeight: 32
                    sourceComponent: Text {
                        objectName: "reply_security_draft_local"
                        textFormat: Text.PlainText
                        height: 32
                        text: SharedTexts.encrypted_draft_local_text(root.lang)
                        font.pointSize: 12.5 * 0.75
                        color: root.muted
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        verticalAlignment: Text.AlignVCenter
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
                Item {
                    visible: !Composer.encryption_key_flag && !Composer.draft_local_only
                    Layout.fillWidth: true
                }
            }
        }

        // 3: a reply to an encrypted email, encrypted if every recipient has a known key.
        Loader {
            active: root.state_kind === 3
            visible: active
            Layout.fillWidth: true
            Layout.preferredHeight: active ? 30 : 0
            sourceComponent: RowLayout {
                objectName: "reply_security_if_keys"
                x: 4
                width: root.width - 4
                height: 30
                spacing: 6
                Icon {
                    name: "lock"
                    size: 13
                    tint: root.muted
                }
                Text {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    text: SharedTexts.encrypted_reply_hint(root.lang)
                    font.pointSize: 12.5 * 0.75
                    color: root.muted
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    verticalAlignment: Text.AlignVCenter
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }

        // 4: it will go out unencrypted.
        Loader {
            active: root.state_kind === 4
            visible: active
            Layout.fillWidth: true
            // The loader sizes its box, so the box gives its height as its
            // implicit height: a height of its own would be overwritten by
            // the loader's and stay what it was before the remove-quote
            // button appeared, the button then lying over the field below.
            Layout.preferredHeight: item ? item.implicitHeight : 0
            sourceComponent: Rectangle {
                objectName: "reply_security_unencrypted"
                width: root.width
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
                        sourceComponent: Rectangle {
                            id: remove_button
                            objectName: "reply_security_remove_quote"
                            width: remove_label.implicitWidth + 20
                            height: 30
                            radius: 6
                            border.width: 1
                            border.color: Palette.colors.remove_quote_border
                            color: remove_area.containsMouse ? Palette.colors.remove_quote_hover : "transparent"
                            Accessible.role: Accessible.Button
                            Accessible.name: remove_label.text
                            Accessible.onPressAction: Composer.remove_quote_clicked()
                            Text {
                                id: remove_label
                                textFormat: Text.PlainText
                                anchors.centerIn: parent
                                text: SharedTexts.remove_quote_label(root.lang)
                                font.pointSize: 13 * 0.75
                                font.weight: Font.Bold
                                color: root.warning_text
                                Accessible.ignored: true
                            }
                            MouseArea {
                                id: remove_area
                                anchors.fill: parent
                                hoverEnabled: true
                                cursorShape: Qt.PointingHandCursor
                                onClicked: Composer.remove_quote_clicked()
                            }
                        }
                    }
                }
            }
        }
    }
}
