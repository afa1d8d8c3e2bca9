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

    implicitHeight: 18 + 58 * count
    Accessible.role: Accessible.List
    Accessible.name: caption

    Row {
        height: 18
        spacing: 6
        Icon {
            y: 2
            name: "cloud"
            size: 14
            tint: K.Palette.colors.text_secondary
        }
        Text {
            objectName: "online_attachment_heading"
            // The rest of the row after the icon and the gap.
            width: Math.max(0, root.width - 14 - 6)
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
            model: root.online_attachments
            delegate: OnlineAttachmentTile {
                required property var modelData
                width: root.width
                attachment: modelData
            }
        }
    }
}
