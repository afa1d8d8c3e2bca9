// The files of a message under its body: a line, then one row per file.
// The number of files is told to assistive technology only, up to 40 files;
// past that it is shown on a line above them, and the rows, 40 in sight,
// scroll inside a list that makes only the rows in sight (a message of
// 20,000 files made a row for each, and held the window for minutes). After
// a failed open or preview, a last line says why and offers to try again.
// The files come as the card's model of rows (its roles the fields of a
// row), which no update of the card copies, or as a list of rows.
import QtQuick
import Kelvaran.Globals as K
import Kelvaran.Widgets

Item {
    id: root
    objectName: "attachment_list"
    property var attachments: []
    property int message_index: 0
    property string error_text: ""
    // A model has a count; a list a length. Each binding reads the kind
    // itself: one that read it through another could see it stale.
    readonly property int count: !attachments ? 0 : attachments.count !== undefined ? attachments.count
                                                                                  : attachments.length
    readonly property int lang: K.Language.language
    // The number of files with its noun, as assistive technology reads it.
    readonly property string count_text: K.SharedTexts.attachment_count_text(count, lang)
    // Rows made at once; a longer list scrolls.
    readonly property int rows_at_once: 40
    readonly property bool scrolled: count > rows_at_once
    // The line of the count over a scrolled list.
    readonly property int count_line_height: scrolled ? 24 : 0
    readonly property int rows_height: 37 * Math.min(count, rows_at_once)

    // As wide as the widest row made asks for; the lines add nothing.
    implicitWidth: {
        let widest = 0
        if (!scrolled) {
            for (let i = 0; i < rows.count; ++i) {
                const row = rows.itemAt(i)
                if (row) widest = Math.max(widest, row.implicitWidth)
            }
        } else if (scrolled_rows.item) {
            const made = scrolled_rows.item.contentItem.children
            for (let i = 0; i < made.length; ++i) widest = Math.max(widest, made[i].implicitWidth)
        }
        return widest
    }
    implicitHeight: 1 + count_line_height + rows_height + (error_text !== "" ? 36 : 0)
    Accessible.role: Accessible.List
    Accessible.name: count_text

    Rectangle {
        width: root.width
        height: 1
        color: K.Palette.colors.border_subtle
    }
    Text {
        objectName: "attachment_count"
        visible: root.scrolled
        y: 1
        width: root.width
        height: root.count_line_height
        text: root.count_text
        textFormat: Text.PlainText
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: 12
        font.weight: Font.DemiBold
        color: K.Palette.colors.text_muted
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Column {
        y: 1
        width: root.width
        Repeater {
            id: rows
            model: root.scrolled ? [] : root.attachments
            delegate: AttachmentTile {
                required property var model
                width: root.width
                item: root.attachments && root.attachments.count !== undefined ? model : model.modelData
                message_index: root.message_index
            }
        }
    }
    Loader {
        id: scrolled_rows
        active: root.scrolled
        visible: active
        y: 1 + root.count_line_height
        width: root.width
        height: root.rows_height
        sourceComponent: ListView {
            objectName: "attachment_rows"
            width: root.width
            height: root.rows_height
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            // A row scrolled out of sight takes the next file: a page of
            // rows made afresh at each jump held the window past its budget.
            reuseItems: true
            model: root.attachments
            delegate: AttachmentTile {
                required property var model
                width: root.width
                item: root.attachments && root.attachments.count !== undefined ? model : model.modelData
                message_index: root.message_index
            }
        }
    }
    Loader {
        y: 1 + root.count_line_height + root.rows_height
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
