// One label of the labels section: a 32 px row as wide as the section with
// the label's colour dot and name, which opens and closes the label's editor
// under it. A name longer than the row ends in an ellipsis.
import Kelvaran.Globals
import QtQuick

Column {
    id: root
    required property var model
    required property int index
    property Item section: null
    readonly property string label_id: model.id
    readonly property bool open: section !== null && section.editing_label_id === label_id

    // What the row asks of the section's width: the chip's (its dot and
    // paddings, the name cut) and, while open, the editor's.
    readonly property real minimum_width: Math.max(12 + 10 + 6 + 12,
                                                   editor_slot.item ? editor_slot.item.minimum_width : 0)

    objectName: "label_row_" + index
    spacing: 6

    Rectangle {
        id: chip
        objectName: "label_chip"
        width: root.width
        height: 32
        radius: 16
        color: touch.containsMouse ? Palette.colors.hover_background : Palette.colors.surface
        border.width: root.open ? 2 : 1
        border.color: root.open ? Palette.colors.accent_fixed : Palette.colors.border_strong
        Accessible.role: Accessible.Button
        Accessible.name: root.model.name

        Rectangle {
            objectName: "label_dot"
            x: 12
            y: 11
            width: 10
            height: 10
            radius: 5
            color: root.model.color
        }
        Text {
            id: name_text
            objectName: "label_name"
            x: 12 + 10 + 6
            width: chip.width - x - 12
            height: 32
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            text: root.model.name
            textFormat: Text.PlainText
            font: Fonts.font("Nunito", 13.5, 500)
            color: Palette.colors.text_primary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        MouseArea {
            id: touch
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: {
                // A row being torn down has lost its section.
                if (root.section === null) return
                root.section.editing_label_id = root.open ? "" : root.label_id
                root.section.delete_label_id = ""
            }
        }
    }
    // The open editor's cell is the editor itself: its content and the
    // 12 px of padding above and below, with nothing under its border.
    Loader {
        id: editor_slot
        objectName: "label_editor_slot"
        active: root.open
        visible: active
        width: root.width
        sourceComponent: LabelEditor {
            width: root.width
            section: root.section
            label_id: root.label_id
            label_name: root.model.name
            color_hex: root.model.color_hex
        }
    }
}
