// Stands for a run of folded messages of the conversation: a centred pill
// counting them. A press asks for the whole conversation.
import QtQuick
import QtQuick.Layouts
import Kelvaran.Globals as K
import Kelvaran.Widgets

Item {
    id: root
    property var entry
    readonly property int lang: K.Language.language
    readonly property int count: entry ? entry.hidden_count : 0
    // At most as wide as the row: a long count text is elided instead.
    readonly property real pill_width: Math.min(label.implicitWidth + 48, root.width)

    implicitHeight: 44

    Item {
        id: pill
        objectName: "reader_fold"
        x: Math.max(0, (root.width - root.pill_width) * 0.5)
        width: root.pill_width
        height: 44
        Accessible.role: Accessible.Button
        Accessible.name: K.SharedTexts.collapsed_messages_accessible_text(root.count, root.lang)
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
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 13
            anchors.rightMargin: 13
            spacing: 8
            Icon {
                name: "chevron_down"
                size: 14
                tint: K.Palette.colors.text_secondary
                Layout.alignment: Qt.AlignVCenter
                Accessible.ignored: true
            }
            Text {
                id: label
                text: K.SharedTexts.collapsed_messages_text(root.count, root.lang)
                textFormat: Text.PlainText
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: K.Palette.colors.text_secondary
                elide: Text.ElideRight
                Layout.fillWidth: true
                Layout.maximumWidth: implicitWidth
                Layout.alignment: Qt.AlignVCenter
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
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
