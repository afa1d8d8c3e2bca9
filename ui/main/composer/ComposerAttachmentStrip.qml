// The draft's attachments as one row of chips under the body, 34 px high,
// scrolling sideways when the chips are wider than the panel.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Flickable {
    id: root
    property real max_width: 0
    readonly property real row_width: chips.width

    width: Math.min(max_width, row_width)
    height: 34
    contentWidth: row_width
    contentHeight: 34
    flickableDirection: Flickable.HorizontalFlick
    boundsBehavior: Flickable.StopAtBounds
    clip: true

    Row {
        id: chips
        y: 2
        spacing: 8
        Repeater {
            model: Composer.attachments
            delegate: AttachmentChip {
                required property int index
                required property var model
                file_name: model.name
                kind: model.kind
                size_text: model.size_number !== "" ? SharedTexts.size_with_unit(model.size_number, model.size_unit, Language.language) : ""
                has_error: model.failed
                remove_label: SharedTexts.attachment_remove_label(Language.language)
                onRemove_clicked: Composer.attachment_removed(index)
            }
        }
    }
}
