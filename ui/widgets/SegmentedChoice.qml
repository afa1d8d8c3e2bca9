// One-of-several selector: a bordered strip with one segment per option;
// the owner keeps the index and receives `selected` on a click. The strip
// is as high as its owner makes it (32 unless told); with `fill_width` the
// segments share the width the owner gives it.
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    property var options: []
    property int current_index: -1
    property string accessible_label: ""
    property bool fill_width: false
    signal selected(int index)

    implicitWidth: segments.implicitWidth
    implicitHeight: 32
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
                delegate: Item {
                    id: segment
                    required property int index
                    required property var modelData
                    readonly property bool is_current: index === root.current_index
                    // Ends that lie on the strip's rounded border: the fill
                    // stops inside the 1-px border there and rounds its corners
                    // with it, so a chosen first or last option keeps the
                    // strip's outline.
                    readonly property bool at_left: x <= 0
                    readonly property bool at_right: x + width >= root.width - 0.5
                    readonly property color fill: is_current ? Palette.colors.accent_fixed
                           : touch.containsMouse ? Palette.colors.hover_background : "transparent"
                    width: root.fill_width ? root.width / Math.max(1, root.options.length) : label.implicitWidth + 26
                    height: root.height
                    Accessible.role: Accessible.RadioButton
                    Accessible.name: String(modelData)
                    Accessible.checkable: true
                    Accessible.checked: is_current
                    Accessible.onPressAction: if (root.enabled) root.selected(index)

                    Item {
                        objectName: "segment_fill"
                        x: segment.at_left ? 1 : 0
                        y: 1
                        width: segment.width - x - (segment.at_right ? 1 : 0)
                        height: segment.height - 2
                        CornerFill {
                            anchors.fill: parent
                            corner_radius: 7
                            round_left: segment.at_left
                            round_right: segment.at_right
                            color: segment.fill
                        }
                    }
                    Rectangle {
                        visible: segment.index > 0
                        width: 1
                        height: root.height
                        color: segment.is_current || segment.index === root.current_index + 1
                               ? "transparent" : Palette.colors.border_strong
                    }
                    Text {
                        id: label
                        textFormat: Text.PlainText
                        text: String(segment.modelData)
                        x: root.fill_width ? (segment.width - implicitWidth) / 2 : 13
                        y: (root.height - height) / 2
                        font.pointSize: 13.5 * 0.75
                        font.weight: Font.DemiBold
                        color: segment.is_current ? Palette.colors.on_accent : Palette.colors.text_primary
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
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
