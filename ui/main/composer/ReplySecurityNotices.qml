// How the reply being written will be protected: at most one row, chosen by
// Composer.reply_encryption_state (1 the recipients' keys are being
// checked, 2 it will be encrypted, with a note when the user has no key of
// their own or the draft stays on this device, 3 a reply to an encrypted
// email that is encrypted when every recipient has a known key, 4 it will
// go out unencrypted, with the action that removes the quote of the
// encrypted email). Nothing to show: no height. The inline reply and the
// composer window each hold one. The rows are ReplyKeyCheckNotice,
// ReplyEncryptedNotice, ReplyEncryptionHint and ReplyUnencryptedWarning.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts

Item {
    id: root
    objectName: "reply_security_notices"

    readonly property int state_kind: {
        const s = Composer.reply_encryption_state
        return s >= 1 && s <= 4 ? s : 0
    }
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
            sourceComponent: ReplyKeyCheckNotice { slot_width: root.width }
        }

        // 2: it will be encrypted.
        Loader {
            active: root.state_kind === 2
            visible: active
            Layout.fillWidth: true
            Layout.preferredHeight: active ? 32 : 0
            sourceComponent: ReplyEncryptedNotice { slot_width: root.width }
        }

        // 3: a reply to an encrypted email, encrypted if every recipient has a known key.
        Loader {
            active: root.state_kind === 3
            visible: active
            Layout.fillWidth: true
            Layout.preferredHeight: active ? 30 : 0
            sourceComponent: ReplyEncryptionHint { slot_width: root.width }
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
            sourceComponent: ReplyUnencryptedWarning { slot_width: root.width }
        }
    }
}
