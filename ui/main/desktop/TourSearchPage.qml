// Tour step 0: search that forgives typos, with a sample query and the
// mail it finds.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

Column {
    id: root
    objectName: "tour_search_page"
    spacing: 12

    TourCardHeader {
        width: root.width
        height: 44
        icon: "search"
        title: DesktopTexts.tour_search_title(Language.language)
    }
    HintText {
        width: root.width
        font_size: 15
        color: Palette.colors.text_secondary
        text: DesktopTexts.tour_search_hint(Language.language)
    }
    Rectangle {
        objectName: "tour_search_sample"
        width: root.width
        height: sample.implicitHeight + 24
        radius: 12
        color: Palette.colors.window_background
        border.width: 1
        border.color: Palette.colors.border_subtle
        Column {
            id: sample
            x: 12
            y: 12
            width: Math.max(0, root.width - 24)
            spacing: 8
            Rectangle {
                width: parent.width
                height: 36
                radius: 8
                color: Palette.colors.surface
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    anchors.rightMargin: 12
                    spacing: 8
                    Icon { name: "search"; size: 15; tint: Palette.colors.text_muted; Layout.alignment: Qt.AlignVCenter }
                    Text {
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        Layout.preferredHeight: 36
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                        text: SharedTexts.typo_search_demo_query(Language.language)
                        color: Palette.colors.text_primary
                        font.pixelSize: 14
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
            }
            Row {
                spacing: 6
                Icon { name: "sparkles"; size: 13; tint: Palette.colors.link; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    textFormat: Text.PlainText
                    text: SharedTexts.typo_search_demo_caption(Language.language)
                    color: Palette.colors.link
                    font.pixelSize: 12
                    font.weight: 600
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
            RowLayout {
                width: parent.width
                spacing: 10
                Rectangle {
                    Layout.preferredWidth: 32
                    Layout.preferredHeight: 32
                    radius: 16
                    color: Palette.colors.reconnect_badge
                    Text {
                        textFormat: Text.PlainText
                        anchors.centerIn: parent
                        text: SharedTexts.typo_search_demo_sender(Language.language).charAt(0)
                        color: Palette.colors.on_accent
                        font.pixelSize: 14
                        font.weight: 700
                    }
                }
                Column {
                    Layout.fillWidth: true
                    spacing: 2
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        elide: Text.ElideRight
                        text: SharedTexts.typo_search_demo_sender(Language.language)
                        color: Palette.colors.text_primary
                        font.pixelSize: 13
                        font.weight: 700
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        elide: Text.ElideRight
                        text: SharedTexts.typo_search_demo_snippet(Language.language)
                        color: Palette.colors.text_secondary
                        font.pixelSize: 12
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
            }
        }
    }
}
