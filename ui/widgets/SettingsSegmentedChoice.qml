// A one-of-several choice drawn as text segments side by side in one
// rounded box; the current segment is filled with the accent colour. A
// click reports the segment's index; the page decides what is current.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    id: root
    property var options: []
    property int current_index: 0
    property string accessible_label: ""
    // The other names of the options and of the choice.
    property alias model: root.options
    signal selected(int index)

    readonly property int option_count: options ? options.length : 0
    implicitWidth: row.implicitWidth
    implicitHeight: 32

    Accessible.role: Accessible.Grouping
    Accessible.name: accessible_label

    Rectangle {
        id: frame
        anchors.fill: parent
        radius: 8
        color: Palette.colors.surface
    }
    // The segments side by side from the box's left edge, each 32 px high
    // from its top, seen only inside the border: the border is drawn over
    // them, so a fill never covers it. The software renderer clips to
    // rectangles, so the outer segments round their own corners to the
    // box's.
    Item {
        id: segments
        anchors.fill: parent
        clip: true
        Row {
            id: row
            x: 0
            y: 0
            height: root.height
            Repeater {
                model: root.option_count
                delegate: Item {
                    id: segment
                    required property int index
                    readonly property bool current: Math.abs(root.current_index - index) < 1e-6
                    readonly property bool first: index === 0
                    readonly property bool last: index === root.option_count - 1
                    objectName: "segment_" + index
                    width: label.implicitWidth + 26
                    height: 32
                    Accessible.role: Accessible.RadioButton
                    Accessible.name: label.text
                    Accessible.checkable: true
                    Accessible.checked: current
                    Accessible.onPressAction: root.selected(index)

                    CornerFill {
                        objectName: "segment_fill"
                        width: segment.width
                        height: 32
                        corner_radius: 8
                        round_left: segment.first
                        // Rounded only where it meets the box's right edge; a
                        // wider box leaves the rest empty after a square end.
                        round_right: segment.last && segment.x + segment.width >= root.width - 0.5
                        color: segment.current ? Palette.colors.accent_fixed
                             : touch.containsMouse ? Palette.colors.hover_background : "transparent"
                    }
                    Rectangle {
                        objectName: "segment_divider"
                        visible: segment.index > 0
                        width: 1
                        height: 32
                        color: segment.current || Math.abs(root.current_index + 1 - segment.index) < 1e-6
                               ? "transparent" : Palette.colors.border_strong
                    }
                    Text {
                        id: label
                        objectName: "segment_text"
                        anchors.centerIn: parent
                        text: String(root.options[segment.index])
                        textFormat: Text.PlainText
                        font: Fonts.font("Nunito", 13.5, 600)
                        color: segment.current ? Palette.colors.on_accent : Palette.colors.text_primary
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    MouseArea {
                        id: touch
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.selected(segment.index)
                    }
                }
            }
        }
    }
    Rectangle {
        objectName: "segmented_border"
        anchors.fill: parent
        radius: 8
        color: "transparent"
        border.width: 1
        border.color: Palette.colors.border_strong
    }
}
