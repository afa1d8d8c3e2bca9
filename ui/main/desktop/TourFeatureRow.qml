// One feature line of the privacy page: an icon tile, a title and a
// wrapped description under it.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    id: root
    property string icon: ""
    property string title: ""
    property string description: ""
    // 2 between the title and the description, 8 under it.
    implicitHeight: title_text.implicitHeight + 2 + description_text.implicitHeight + 8

    Rectangle {
        y: 2
        width: 32
        height: 32
        radius: 8
        color: Palette.colors.badge_background_3
        Icon {
            x: 7.5
            y: 7.5
            size: 17
            source: root.icon
            tint: Palette.colors.badge_accent_3
        }
    }
    Text {
        id: title_text
        objectName: "tour_feature_title"
        textFormat: Text.PlainText
        x: 44
        width: Math.max(0, root.width - 44)
        text: root.title
        color: Palette.colors.text_primary
        font.pixelSize: 15
        font.weight: 700
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Text {
        id: description_text
        objectName: "tour_feature_description"
        textFormat: Text.PlainText
        x: 44
        y: title_text.implicitHeight + 2
        width: Math.max(0, root.width - 44)
        text: root.description
        wrapMode: Text.WordWrap
        color: Palette.colors.text_secondary
        font.pointSize: 13.5 * 0.75
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
