// The question before a contact's key is replaced, asked on its own over
// the reader for a message whose only security is the key it brings
// (nothing signed, nothing encrypted: no details to sit on). The record is
// the reader's security details with its question pending; Escape answers
// no, as the dimmed area and Cancel do.
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    readonly property var details: Reader.security_details

    function answer(accept) { Reader.answer_key_change(details.entry_index, accept) }

    FocusScope {
        objectName: "key_change_keys"
        x: root.width / 2
        y: root.height / 2
        focus: true
        Component.onCompleted: forceActiveFocus()
        Keys.onPressed: function(event) {
            if (event.text !== "\u001b") {
                event.accepted = false
                return
            }
            root.answer(false)
            event.accepted = true
        }
    }
    KeyChangeConfirmDialog {
        anchors.fill: parent
        onAnswered: function(accept) { root.answer(accept) }
    }
}
