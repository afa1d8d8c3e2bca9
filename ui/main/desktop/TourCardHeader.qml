// A tour page's heading, the same on every page: an icon tile and the page
// title, which wraps onto more lines rather than being cut.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

RowLayout {
    id: root
    property string icon: ""
    property string title: ""
    spacing: 12

    Rectangle {
        objectName: "tour_card_header_tile"
        Layout.preferredWidth: 44
        Layout.minimumWidth: 44
        Layout.maximumWidth: 44
        Layout.preferredHeight: 44
        Layout.alignment: Qt.AlignVCenter
        radius: 12
        color: Palette.colors.selected_background
        Icon {
            objectName: "tour_card_header_icon"
            x: 11
            y: 11
            size: 22
            name: root.icon
            tint: Palette.colors.tour_icon
        }
    }
    Text {
        objectName: "tour_card_header_title"
        textFormat: Text.PlainText
        Layout.fillWidth: true
        Layout.minimumHeight: 44
        text: root.title
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
        color: Palette.colors.text_primary
        font.pixelSize: 22
        font.weight: 800
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
}
