// One link to a file kept on a cloud service: a card 200 to 360 px wide
// with the file's name (or the service), the service and a detail, and the
// external-link mark. A click asks the application to open the link.
import QtQuick
import QtQuick.Layouts
import Kelvaran.Globals as K
import Kelvaran.Widgets

Item {
    id: root
    property var attachment
    readonly property int lang: K.Language.language
    readonly property string name: attachment ? attachment.name : ""
    readonly property string service: attachment ? attachment.service : ""
    readonly property string detail: attachment ? attachment.detail : ""
    readonly property string title_text: name !== "" ? name : service
    readonly property string detail_text: name !== "" ? service + " \u00b7 " + detail : detail
    readonly property real content_width: 12 + 14 + 10 + Math.max(title_metrics.advanceWidth, detail_metrics.advanceWidth) + 10 + 14 + 10
    readonly property real card_width: Math.min(360, Math.max(200, Math.ceil(content_width)))

    implicitWidth: card_width
    implicitHeight: 52
    height: 52

    TextMetrics { id: title_metrics; font.pixelSize: 13; text: root.title_text }
    TextMetrics { id: detail_metrics; font.pixelSize: 11; text: root.detail_text }

    Rectangle {
        id: card
        objectName: "online_attachment_card"
        width: root.card_width
        height: 52
        radius: 12
        border.width: 1
        border.color: K.Palette.colors.border_subtle
        color: touch.containsMouse ? K.Palette.colors.hover_background : K.Palette.colors.surface
        readonly property string open_label: K.SharedTexts.open_in_text(root.service, root.lang)
        Accessible.role: Accessible.Button
        Accessible.name: (root.name !== "" ? K.SharedTexts.colon_join_text(open_label, root.name, root.lang) : open_label)
                         + " " + root.detail
        Accessible.onPressAction: K.Reader.open_online_attachment(root.attachment.url)

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 10
            spacing: 10
            Icon {
                source: "cloud"
                size: 14
                tint: K.Palette.colors.accent
                Layout.alignment: Qt.AlignVCenter
            }
            Column {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                Text {
                    width: parent.width
                    text: root.title_text
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 13
                    color: K.Palette.colors.text_primary
                }
                Text {
                    width: parent.width
                    text: root.detail_text
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 11
                    color: K.Palette.colors.text_muted
                }
            }
            Icon {
                source: "external_link"
                size: 14
                tint: K.Palette.colors.text_secondary
                Layout.alignment: Qt.AlignVCenter
            }
        }
        MouseArea {
            id: touch
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: K.Reader.open_online_attachment(root.attachment.url)
        }
    }
}
