// The row of small controls about a message's security and list status,
// in fixed slots from the left, 6 px apart: the signature pill, the
// encryption pill, adding the sender's key, unsubscribing from its mailing
// and decrypting it on request. A slot exists only while the message asks
// for it; an absent one takes no room. The pills (26 px) keep to the top
// of the row beside the taller buttons.
import QtQuick
import Kelvaran.Globals as K
import Kelvaran.Widgets
import Kelvaran.ReaderSecurity

Row {
    id: root
    objectName: "reader_security_pills"
    property var message
    spacing: 6
    Loader {
        active: root.message.signature_kind >= 0
        visible: active
        sourceComponent: SecurityPill {
            objectName: "reader_signature"
            level_value: root.message.signature_kind
            pill_text: root.message.signature_text
            message_index: root.message.index
        }
    }
    Loader {
        active: root.message.encryption_level >= 0
        visible: active
        sourceComponent: SecurityPill {
            objectName: "reader_encryption"
            level_value: root.message.encryption_level
            pill_text: root.message.encryption_text
            padlock: true
            open_padlock: root.message.decrypted
            message_index: root.message.index
        }
    }
    Loader {
        active: root.message.key_state === K.SenderKeyState.Offered
                || root.message.key_state === K.SenderKeyState.Adding
        visible: active
        anchors.verticalCenter: parent.verticalCenter
        sourceComponent: AddKeyButton {}
    }
    Loader {
        active: root.message.unsubscribe_state > 0
        visible: active
        anchors.verticalCenter: parent.verticalCenter
        sourceComponent: UnsubscribeButton {}
    }
    // While it decrypts the button stays in place, disabled, and says so.
    Loader {
        active: root.message.decrypt_offered
        visible: active
        anchors.verticalCenter: parent.verticalCenter
        sourceComponent: DecryptPrompt {}
    }

    // The sender's key from the message's Autocrypt header, into the keyring.
    component AddKeyButton: PushButton {
        objectName: "reader_add_key"
        height: 32
        kind: PushButton.Neutral
        enabled: root.message.key_state === K.SenderKeyState.Offered
        icon: root.message.key_state === K.SenderKeyState.Adding ? "spinner" : "key"
        label: K.SharedTexts.add_key_label(K.Language.language)
        onClicked: K.Reader.security_key_pressed(root.message.index)
    }
    // 1 offered, 2 running, 3 done; a state past those keeps the button at
    // rest.
    component UnsubscribeButton: PushButton {
        objectName: "reader_unsubscribe"
        height: 32
        kind: PushButton.Neutral
        enabled: root.message.unsubscribe_state === 1
        icon: root.message.unsubscribe_state === 2 ? "spinner" : "bell_off"
        label: root.message.unsubscribe_state === 3
               ? K.ReaderSecurityTexts.unsubscribed_label(K.Language.language)
               : K.ReaderSecurityTexts.unsubscribe_label(K.Language.language)
        onClicked: K.Reader.unsubscribe(root.message.index)
    }
    component DecryptPrompt: PushButton {
        objectName: "reader_decrypt"
        height: 32
        kind: PushButton.Neutral
        enabled: !root.message.decrypting
        icon: root.message.decrypting ? "spinner" : "lock_open"
        label: root.message.decrypting ? K.SharedTexts.decrypting_text(K.Language.language)
                                     : K.SharedTexts.decrypt_label(K.Language.language)
        onClicked: K.Reader.decrypt_message(root.message.index)
    }
}
