// The files a message only links to on cloud services: a heading with the
// count, then one tile per link, 6 px apart.
import QtQuick
import Kelvaran.Globals as K
import Kelvaran.Widgets

Item {
    id: root
    objectName: "online_attachment_list"
    property var online_attachments: []
    readonly property int count: online_attachments ? online_attachments.length : 0
    readonly property string caption: K.SharedTexts.online_attachments_text(count, K.Language.language)

    // The wider of the heading row and the widest tile.
    implicitWidth: Math.max(heading_row.implicitWidth, widest_tile)
    // The tiles are given the section's width; their own is what they need.
    property real widest_tile: 0

    function measure_tiles() {
        let widest = 0
        for (let i = 0; i < tile_repeater.count; ++i) {
            const tile = tile_repeater.itemAt(i)
            if (tile) widest = Math.max(widest, tile.implicitWidth)
        }
        widest_tile = widest
    }

    implicitHeight: 18 + 58 * count
    Accessible.role: Accessible.List
    Accessible.name: caption

    Row {
        id: heading_row
        height: 18
        spacing: 6
        Icon {
            y: 2
            source: "cloud"
            size: 14
            tint: K.Palette.colors.text_secondary
        }
        Text {
            objectName: "online_attachment_heading"
            height: 18
            text: root.caption
            textFormat: Text.PlainText
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: K.Palette.colors.text_secondary
            Accessible.ignored: true
        }
    }
    Column {
        y: 24
        width: root.width
        spacing: 6
        Repeater {
            id: tile_repeater
            model: root.online_attachments
            onItemAdded: Qt.callLater(root.measure_tiles)
            onItemRemoved: Qt.callLater(root.measure_tiles)
            delegate: OnlineAttachmentTile {
                required property var modelData
                width: root.width
                attachment: modelData
                onImplicitWidthChanged: Qt.callLater(root.measure_tiles)
            }
        }
    }
}
