// An automatic reply of the conversation as one line: who answered and
// until when they are away. A press unfolds the reply's text under it (the
// reader loads it the first time).
import QtQuick
import QtQuick.Layouts
import Kelvaran.Globals as K
import Kelvaran.Widgets

Item {
    id: root
    objectName: "reader_auto_reply"
    property var entry
    property bool expanded: false
    readonly property string summary: entry ? entry.auto_reply_summary : ""

    implicitHeight: 28 + (expanded ? block.implicitHeight : 0)

    function toggle() {
        root.expanded = !root.expanded
        K.Reader.toggle_auto_reply(root.entry.index)
    }

    Accessible.role: Accessible.Button
    Accessible.name: summary
    // Qt 6.4 cannot set the expanded state from QML: the description says
    // what a press does instead.
    Accessible.description: expanded ? K.SharedTexts.collapse_message_label(K.Language.language)
                                     : K.SharedTexts.expand_message_label(K.Language.language)
    Accessible.onPressAction: root.toggle()

    Rectangle {
        width: parent.width
        height: 28
        radius: 6
        color: area.containsMouse ? K.Palette.colors.hover_background : "transparent"
    }
    RowLayout {
        x: 12
        width: parent.width - 24
        height: 28
        spacing: 8
        Icon {
            name: "chevron_right"
            size: 12
            tint: K.Palette.colors.text_muted
            rotation: root.expanded ? 90 : 0
            Layout.alignment: Qt.AlignVCenter
        }
        Icon {
            name: "plane"
            size: 12
            tint: K.Palette.colors.text_muted
            Layout.alignment: Qt.AlignVCenter
        }
        Text {
            text: root.summary
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 13
            font.italic: true
            color: K.Palette.colors.text_muted
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            text: root.entry ? root.entry.date_text : ""
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: K.Palette.colors.text_muted
            Layout.alignment: Qt.AlignVCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    MouseArea {
        id: area
        width: parent.width
        height: 28
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.toggle()
    }
    Item {
        id: block
        visible: root.expanded
        y: 28
        width: parent.width
        implicitHeight: Math.max(reply.implicitHeight, 4) + 8
        Rectangle {
            x: 41
            y: 4
            width: 2
            height: parent.implicitHeight - 8
            color: K.Palette.colors.border_subtle
        }
        Text {
            id: reply
            x: 41 + 2 + 8
            y: 4
            width: parent.width - x - 12
            text: root.entry ? root.entry.auto_reply_text : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 13
            color: K.Palette.colors.text_secondary
        }
    }
}
