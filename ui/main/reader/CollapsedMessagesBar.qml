// Stands for a run of folded messages of the conversation: a centred pill
// counting them. A press asks for the whole conversation.
import QtQuick
import Kelvaran.Globals as K
import Kelvaran.Widgets

Item {
    id: root
    property var entry
    readonly property int lang: K.Language.language
    readonly property int count: entry ? entry.hidden_count : 0
    readonly property string label_text: K.SharedTexts.collapsed_messages_text(count, lang)
    readonly property string accessible_label: K.SharedTexts.collapsed_messages_accessible_text(count, lang)
    readonly property real text_width: label.implicitWidth
    // Always the whole count text: in a row narrower than the pill, the
    // pill starts at the row's left edge and reaches past its right one.
    readonly property real pill_width: text_width + 48
    readonly property real pill_x: Math.max(0, (root.width - pill_width) * 0.5)

    // The row asks for the whole pill, and a fixed 44 px of height.
    implicitWidth: text_width + 48
    implicitHeight: 44

    Item {
        id: pill
        objectName: "reader_fold"
        x: root.pill_x
        width: root.pill_width
        height: 44
        Accessible.role: Accessible.Button
        Accessible.name: root.accessible_label
        Accessible.onPressAction: K.Reader.show_whole_conversation()

        Rectangle {
            y: 4
            width: parent.width
            height: 36
            radius: 18
            border.width: 1
            border.color: K.Palette.colors.border_strong
            color: area.containsMouse ? K.Palette.colors.hover_background : "transparent"
        }
        // The chevron 13 px in, the text 8 px after it and as wide as it
        // is: the pill is 48 px wider than the text.
        Icon {
            x: 13
            y: 15
            source: "chevron_down"
            size: 14
            tint: K.Palette.colors.text_secondary
            Accessible.ignored: true
        }
        Text {
            id: label
            x: 35
            height: 44
            verticalAlignment: Text.AlignVCenter
            text: root.label_text
            textFormat: Text.PlainText
            font.pointSize: 12.5 * 0.75
            font.weight: Font.DemiBold
            color: K.Palette.colors.text_secondary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        MouseArea {
            id: area
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: K.Reader.show_whole_conversation()
        }
    }
}
