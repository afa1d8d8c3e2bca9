// What a message carries below its body: its secure-transfer packages,
// each in its own card, its attached files and its files kept online, 10 px
// apart. It shows only while it has one of them.
import QtQuick
import Kelvaran.ReceivedTransfer

Column {
    id: root
    // The message's record (a reader entry).
    property var message
    readonly property var entry: message
    readonly property bool has_packages: !!entry && !!entry.transfer_packages && entry.transfer_packages.length > 0
    // The files: the card's model of them, or a list without any. Read
    // once: a list is copied for the script at each read. A model dropped
    // with its message reads as null until the card is made again.
    readonly property var attachment_rows: entry && entry.attachments ? entry.attachments : []
    readonly property bool has_attachments: !!attachment_rows && (attachment_rows.count !== undefined
                                                                  ? attachment_rows.count > 0
                                                                  : attachment_rows.length > 0)
    readonly property bool has_online: !!entry && !!entry.online_attachments && entry.online_attachments.length > 0
    readonly property bool has_parts: has_packages || has_attachments || has_online
    spacing: 10

    // The secure-transfer packages it carries, each in its own card.
    Loader {
        active: root.has_packages
        visible: active
        width: parent.width
        sourceComponent: TransferPackageList {
            width: root.width
            entry: root.entry
        }
    }
    Loader {
        active: root.has_attachments
        visible: active
        width: parent.width
        sourceComponent: AttachmentList {
            width: root.width
            attachments: root.attachment_rows
            message_index: root.entry.index
            error_text: root.entry.attachment_error
        }
    }
    Loader {
        active: root.has_online
        visible: active
        width: parent.width
        sourceComponent: OnlineAttachmentsSection {
            width: root.width
            online_attachments: root.entry.online_attachments
        }
    }
}
