// One mail account in the password chooser: its chip when the account
// signs in with a password (IMAP or POP3), nothing for the others.
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    required property Item form
    property int index: -1
    property string email: ""
    // 0 password over IMAP, 1 Google, 2 Microsoft, 3 POP3.
    property int kind: 0
    readonly property bool offers_chip: kind === 0 || kind === 3

    implicitWidth: offers_chip ? chip_slot.implicitWidth : 0
    implicitHeight: offers_chip ? 30 : 0
    height: implicitHeight

    Loader {
        id: chip_slot
        objectName: "password_chip_slot"
        active: root.offers_chip
        visible: active
        sourceComponent: AccountPasswordChip {
            objectName: "password_chip"
            form: root.form
            index: root.index
            email: root.email
        }
    }
}
