// A tour page's heading: an icon tile (accent tones when `accent`) and the
// page title on one 44 px line, cut with an ellipsis when too long.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

RowLayout {
    id: root
    property string icon: ""
    property bool accent: false
    property string title: ""
    implicitHeight: 44
    spacing: 12

    Rectangle {
        objectName: "tour_card_header_tile"
        Layout.preferredWidth: 44
        Layout.minimumWidth: 44
        Layout.maximumWidth: 44
        Layout.preferredHeight: 44
        radius: 12
        color: root.accent ? Palette.colors.badge_background_3 : Palette.colors.selected_background
        Icon {
            objectName: "tour_card_header_icon"
            x: 11
            y: 11
            size: 22
            source: root.icon
            tint: root.accent ? Palette.colors.badge_accent_3 : Palette.colors.tour_icon
        }
    }
    Text {
        objectName: "tour_card_header_title"
        textFormat: Text.PlainText
        Layout.fillWidth: true
        Layout.preferredHeight: 44
        text: root.title
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        color: Palette.colors.text_primary
        font.pixelSize: 22
        font.weight: 800
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
}
