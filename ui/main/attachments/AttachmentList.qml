// The files of a message under its body: a line, then one row per file.
// The number of files is told to assistive technology only. After a failed
// open or preview, a last line says why and offers to try again.
import QtQuick
import Kelvaran.Globals as K
import Kelvaran.Widgets

Item {
    id: root
    objectName: "attachment_list"
    property var attachments: []
    property int message_index: 0
    property string error_text: ""
    readonly property int count: attachments ? attachments.length : 0
    readonly property int lang: K.Language.language
    // The number of files with its noun, as assistive technology reads it.
    readonly property string count_text: K.SharedTexts.attachment_count_text(count, lang)

    // As wide as the widest row asks for; the line adds nothing.
    implicitWidth: {
        let widest = 0
        for (let i = 0; i < rows.count; ++i) {
            const row = rows.itemAt(i)
            if (row) widest = Math.max(widest, row.implicitWidth)
        }
        return widest
    }
    implicitHeight: 1 + 37 * count + (error_text !== "" ? 36 : 0)
    Accessible.role: Accessible.List
    Accessible.name: count_text

    Rectangle {
        width: root.width
        height: 1
        color: K.Palette.colors.border_subtle
    }
    Column {
        y: 1
        width: root.width
        Repeater {
            id: rows
            model: root.attachments
            delegate: AttachmentTile {
                required property var modelData
                width: root.width
                item: modelData
                message_index: root.message_index
            }
        }
    }
    Loader {
        y: 1 + 37 * root.count
        width: root.width
        height: 36
        active: root.error_text !== ""
        sourceComponent: Item {
            objectName: "attachment_failure"
            Icon {
                y: 11
                source: "alert_circle"
                size: 14
                tint: K.Palette.colors.danger
            }
            Text {
                objectName: "attachment_failure_text"
                x: 24
                width: Math.max(0, retry.x - 10 - x)
                height: 36
                text: root.error_text
                textFormat: Text.PlainText
                elide: Text.ElideRight
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: 12
                color: K.Palette.colors.danger_text
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            LinkButton {
                id: retry
                objectName: "attachment_retry"
                x: parent.width - width
                y: 6
                font_size: 12
                text: K.SharedTexts.try_again_label(root.lang)
                onClicked: K.Reader.retry_attachment(root.message_index)
            }
        }
    }
}
