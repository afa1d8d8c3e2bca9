// Tour step 2: one notification per new mail, with a sample settings row.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

Column {
    id: root
    objectName: "tour_notifications_page"
    spacing: 12

    TourCardHeader {
        width: root.width
        height: 44
        icon: "bell"
        accent: true
        title: DesktopTexts.tour_notifications_title(Language.language)
    }
    HintText {
        width: root.width
        font_size: 15
        color: Palette.colors.text_secondary
        text: DesktopTexts.tour_notifications_hint(Language.language)
    }
    Rectangle {
        objectName: "tour_sample_row"
        width: root.width
        height: 54
        radius: 12
        color: "transparent"
        border.width: 1
        border.color: Palette.colors.border_subtle
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 14
            anchors.rightMargin: 14
            spacing: 12
            Icon {
                objectName: "tour_sample_bell"
                source: "bell"
                size: 18
                tint: Palette.colors.accent_fixed
                // Level with the top of the two 26 px texts.
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: 14
            }
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                Layout.preferredHeight: 26
                verticalAlignment: Text.AlignVCenter
                text: SharedTexts.showcase_notifications_label(Language.language)
                color: Palette.colors.text_primary
                font.pixelSize: 14
                font.weight: 600
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                textFormat: Text.PlainText
                Layout.preferredHeight: 26
                verticalAlignment: Text.AlignVCenter
                text: SharedTexts.feature_on_label(Language.language)
                color: Palette.colors.tour_on_text
                font.pixelSize: 13
                font.weight: 600
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
}
