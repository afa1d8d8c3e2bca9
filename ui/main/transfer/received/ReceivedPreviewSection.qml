// The previews of a received package: the heading, one chip per file when
// it holds several (chips wrap onto further lines, so every file can be
// reached), and the preview of the chosen file. Past a few dozen files the
// chips stand on one line that scrolls sideways, whose chips exist only
// while they are in sight: a wrapping row would make an item for each of
// thousands of files on the window's thread.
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
    // More chips than this scroll on one line.
    readonly property int wrapped_chips: 48
    // The chosen file's row, read again when that row changes.
    property var chosen_row: null

    function take_chosen_row() {
        root.chosen_row = root.entries && root.selected >= 0 && root.selected < root.count
                ? root.entries.get(root.selected) : null
    }
    // Another file gets a pane of its own, scrolled to its top.
    onSelectedChanged: {
        root.chosen_row = null
        take_chosen_row()
    }
    onEntriesChanged: take_chosen_row()
    onCountChanged: take_chosen_row()
    Component.onCompleted: take_chosen_row()
    Connections {
        target: root.entries
        ignoreUnknownSignals: true
        function onDataChanged(top_left, bottom_right) {
            if (top_left.row <= root.selected && root.selected <= bottom_right.row) root.take_chosen_row()
        }
        function onModelReset() { root.take_chosen_row() }
    }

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
        active: root.count > 1 && root.count <= root.wrapped_chips
        visible: active
        sourceComponent: Flow {
            objectName: "preview_chip_row"
            width: root.section_width
            spacing: 4
            Repeater {
                model: root.entries
                delegate: PreviewChip {}
            }
        }
    }
    Loader {
        active: root.count > root.wrapped_chips
        visible: active
        sourceComponent: ListView {
            objectName: "preview_chip_row"
            width: root.section_width
            height: 26
            orientation: ListView.Horizontal
            spacing: 4
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: root.entries
            currentIndex: root.selected
            highlightFollowsCurrentItem: false
            onCurrentIndexChanged: positionViewAtIndex(currentIndex, ListView.Contain)
            delegate: PreviewChip {}
        }
    }
    // The chosen file's preview, following its row as pages arrive.
    Loader {
        active: root.chosen_row !== null
        visible: active
        sourceComponent: AttachmentPreviewPane {
            pane_width: root.section_width
            max_preview_height: root.max_preview_height
            preview: root.chosen_row
        }
    }
    component PreviewChip: Rectangle {
        required property int index
        required property var row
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
