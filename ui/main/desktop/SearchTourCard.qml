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
                    Icon { source: "search"; size: 15; tint: Palette.colors.text_muted; Layout.alignment: Qt.AlignVCenter }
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
            // The mail it finds: the sender's initial, then sender, snippet
            // and the line that says the typos did not matter.
            Item {
                objectName: "tour_search_result"
                width: parent.width
                height: result_text.implicitHeight + 16
                Rectangle {
                    objectName: "tour_search_avatar"
                    x: 8
                    y: 8
                    width: 32
                    height: 32
                    radius: 16
                    color: Palette.colors.reconnect_badge
                    Text {
                        textFormat: Text.PlainText
                        anchors.centerIn: parent
                        text: SharedTexts.typo_search_demo_sender(Language.language).charAt(0)
                        color: Palette.colors.on_accent
                        font.pixelSize: 12
                        font.weight: 600
                    }
                }
                Column {
                    id: result_text
                    objectName: "tour_search_result_text"
                    x: 50
                    y: 8
                    width: Math.max(0, parent.width - 58)
                    spacing: 1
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
                        font.pixelSize: 13
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    Item {
                        objectName: "tour_search_label_line"
                        width: parent.width
                        height: found_label.implicitHeight + 3
                        Icon { y: 3; source: "sparkles"; size: 12; tint: Palette.colors.link }
                        Text {
                            id: found_label
                            textFormat: Text.PlainText
                            x: 16
                            y: 3
                            text: SharedTexts.typo_search_demo_caption(Language.language)
                            color: Palette.colors.link
                            font.pointSize: 11.5 * 0.75
                            font.weight: 600
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                    }
                }
            }
        }
    }
}
