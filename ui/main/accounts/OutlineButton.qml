// The outlined button of the address editor's card rows: a white box with a
// thin border, an optional leading icon and a 13.5 px caption. Its accessible
// name may differ from its caption ("Change" read as "Edit servers").
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    id: root
    property string text: ""
    property string icon: ""
    property string accessible_label: text
    signal clicked()

    readonly property bool hovered: touch.containsMouse
    readonly property bool has_icon: icon !== ""
    readonly property real content_width: caption.implicitWidth + (has_icon ? 16 + 6 : 0)
    implicitWidth: 12 + content_width + 12
    implicitHeight: 32
    Accessible.role: Accessible.Button
    Accessible.name: accessible_label
    Accessible.onPressAction: root.clicked()

    Rectangle {
        objectName: "outline_button_box"
        anchors.fill: parent
        radius: 8
        border.width: 1
        border.color: Palette.colors.border_strong
        color: root.hovered ? Palette.colors.hover_background : Palette.colors.surface
    }
    Item {
        x: Math.max(12, (root.width - root.content_width) / 2)
        width: Math.min(root.content_width, Math.max(0, root.width - 24))
        height: root.height
        Icon {
            visible: root.has_icon
            y: (root.height - 16) / 2
            name: root.icon
            size: 16
            tint: Palette.colors.text_primary
            Accessible.ignored: true
        }
        Text {
            id: caption
            textFormat: Text.PlainText
            text: root.text
            x: root.has_icon ? 16 + 6 : 0
            width: Math.max(0, parent.width - x)
            height: root.height
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            font.pointSize: 13.5 * 0.75
            font.weight: Font.DemiBold
            color: Palette.colors.text_primary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
}
