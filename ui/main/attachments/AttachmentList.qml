// The files of a message under its body: a line, then one row per file.
// The number of files is told to assistive technology only.
import QtQuick
import Kelvaran.Globals as K

Item {
    id: root
    objectName: "attachment_list"
    property var attachments: []
    property int message_index: 0
    readonly property int count: attachments ? attachments.length : 0

    implicitHeight: 1 + 37 * count
    Accessible.role: Accessible.List
    Accessible.name: K.SharedTexts.attachment_count_text(count, K.Language.language)

    Rectangle {
        width: root.width
        height: 1
        color: K.Palette.colors.border_subtle
    }
    Column {
        y: 1
        width: root.width
        Repeater {
            model: root.attachments
            delegate: AttachmentRow {
                required property var modelData
                required property int index
                width: root.width
                item: modelData
                row_index: index
                message_index: root.message_index
            }
        }
    }
}
