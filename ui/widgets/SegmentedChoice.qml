// One-of-several selector: a bordered strip with one segment per option;
// the owner keeps the index and receives `selected` on a click.
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    property var options: []
    property int current_index: -1
    property string accessible_label: ""
    signal selected(int index)

    implicitWidth: segments.implicitWidth
    implicitHeight: 32
    height: 32
    Accessible.role: Accessible.Grouping
    Accessible.name: accessible_label

    Rectangle {
        anchors.fill: parent
        radius: 8
        border.width: 1
        border.color: Palette.colors.border_strong
        color: Palette.colors.surface
        clip: true

        Row {
            id: segments
            Repeater {
                model: root.options
                delegate: Rectangle {
                    id: segment
                    required property int index
                    required property var modelData
                    readonly property bool is_current: index === root.current_index
                    width: label.implicitWidth + 26
                    height: 32
                    color: is_current ? Palette.colors.accent_fixed
                           : touch.containsMouse ? Palette.colors.hover_background : "transparent"
                    Accessible.role: Accessible.RadioButton
                    Accessible.name: String(modelData)
                    Accessible.checkable: true
                    Accessible.checked: is_current
                    Accessible.onPressAction: if (root.enabled) root.selected(index)

                    Rectangle {
                        visible: segment.index > 0
                        width: 1
                        height: 32
                        color: segment.is_current || segment.index === root.current_index + 1
                               ? "transparent" : Palette.colors.border_strong
                    }
                    Text {
                        id: label
                        textFormat: Text.PlainText
                        text: String(segment.modelData)
                        x: 13
                        y: (32 - height) / 2
                        font.pointSize: 13.5 * 0.75
                        font.weight: Font.DemiBold
                        color: segment.is_current ? Palette.colors.on_accent : Palette.colors.text_primary
                        Accessible.ignored: true
                    }
                    MouseArea {
                        id: touch
                        anchors.fill: parent
                        enabled: root.enabled
                        hoverEnabled: root.enabled
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.selected(segment.index)
                    }
                }
            }
        }
    }
}
