// The body of one message: its page (or plain text) with the dark-theme
// link, or its digest, and the reactions it received 12 px under it; the
// 12 px stay when there are none, so the parts below keep their place when
// a first reaction comes.
import QtQuick
import Kelvaran.Globals as K

Item {
    id: root
    objectName: "reader_body_area"
    property var message
    // The list the conversation scrolls in.
    property Flickable view
    // A mailing-list digest shows its messages one by one instead.
    readonly property bool is_digest: message && message.digest ? message.digest.is_digest === true : false
    implicitHeight: body_box.height + 12 + reactions_row.height
    height: implicitHeight
    Column {
        id: body_box
        width: parent.width
        spacing: 4
        MessageBody {
            visible: !root.is_digest
            width: parent.width
            height: visible ? implicitHeight : 0
            entry: root.message
            view: root.view
        }
        Loader {
            active: root.is_digest
            visible: active
            width: parent.width
            sourceComponent: DigestView {
                width: root.width
                digest: root.message.digest
                message_index: root.message.index
                view: root.view
            }
        }
    }
    ReactionsRow {
        id: reactions_row
        objectName: "reactions_row"
        y: body_box.height + 12
        width: parent.width
        // No empty list for assistive technology to announce.
        visible: count > 0
        Accessible.ignored: count === 0
        reactions: root.message && root.message.reactions ? root.message.reactions : []
    }
}
