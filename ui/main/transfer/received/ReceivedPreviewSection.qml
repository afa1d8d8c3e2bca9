// The previews of a received package: the heading, one chip per file when
// it holds several (chips wrap onto further lines, so every file can be
// reached), and the preview of the chosen file.
import Kelvaran.Globals
import QtQuick

Column {
    id: root
    objectName: "received_preview_section"
    property real section_width: 400
    property real max_preview_height: 300
    readonly property var entries: Transfer.receive_files
    readonly property int count: entries ? entries.count : 0
    readonly property int selected: Transfer.preview_index

    width: section_width
    spacing: 8

    Text {
        objectName: "preview_heading"
        width: root.section_width
        text: SharedTexts.preview_label(Language.language)
        textFormat: Text.PlainText
        font.pointSize: 14.5 * 0.75
        font.weight: Font.Bold
        color: Palette.colors.text_primary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Loader {
        active: root.count > 1
        visible: active
        sourceComponent: Flow {
            objectName: "preview_chip_row"
            width: root.section_width
            spacing: 4
            Repeater {
                model: root.entries
                delegate: Rectangle {
                    id: chip
                    objectName: "preview_chip"
                    readonly property bool chosen: index === root.selected
                    width: Math.min(chip_label.implicitWidth + 24, 200)
                    height: 26
                    radius: 13
                    color: chosen ? Palette.colors.accent_fixed
                           : chip_touch.containsMouse ? Palette.colors.hover_background : Palette.colors.subtle_background
                    Accessible.role: Accessible.Button
                    Accessible.name: row.name
                    Accessible.onPressAction: Transfer.preview_index = index
                    Text {
                        id: chip_label
                        x: 12
                        width: Math.max(0, chip.width - 24)
                        height: chip.height
                        verticalAlignment: Text.AlignVCenter
                        text: row.name
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pointSize: 12.5 * 0.75
                        font.weight: Font.DemiBold
                        color: chip.chosen ? Palette.colors.on_accent : Palette.colors.text_secondary
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    MouseArea {
                        id: chip_touch
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: Transfer.preview_index = index
                    }
                }
            }
        }
    }
    // The chosen file's preview, following its row as pages arrive.
    Repeater {
        model: root.entries
        delegate: Loader {
            id: slot
            required property int index
            required property var row
            active: index === root.selected
            visible: active
            sourceComponent: AttachmentPreviewPane {
                pane_width: root.section_width
                max_preview_height: root.max_preview_height
                preview: slot.row
            }
        }
    }
}
