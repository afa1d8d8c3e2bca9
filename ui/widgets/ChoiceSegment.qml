// One option of a SegmentedChoice: its label, the accent fill while it is
// the chosen one, the divider before it (every option but the first has
// one), and a click that selects it.
import Kelvaran.Globals
import QtQuick

IndexedListRow {
    id: segment
    // The strip this segment belongs to: its options, index and size.
    required property var choice
    required property int index
    required property var modelData
    row_index: index
    current_index: choice.current_index
    // The fill below stands for the mark: it follows the strip's outline.
    current_color: "transparent"
    // Ends that lie on the strip's rounded border: the fill stops inside
    // the 1-px border there and rounds its corners with it, so a chosen
    // first or last option keeps the strip's outline.
    readonly property bool at_left: x <= 0
    readonly property bool at_right: x + width >= choice.width - 0.5
    readonly property color fill: is_current ? Palette.colors.accent_fixed
           : touch.containsMouse ? Palette.colors.hover_background : "transparent"
    width: choice.fill_width ? choice.width / Math.max(1, choice.options.length) : label.implicitWidth + 26
    height: choice.height
    Accessible.role: Accessible.RadioButton
    Accessible.name: String(modelData)
    Accessible.checkable: true
    Accessible.checked: is_current
    Accessible.onPressAction: if (choice.enabled) choice.selected(index)
    // The divider is not drawn beside the accent fill: neither on the
    // chosen option nor on the one after it.
    divider: Rectangle {
        objectName: "segment_divider"
        width: 1
        height: segment.height
        color: segment.is_current || segment.index === segment.choice.current_index + 1
               ? "transparent" : Palette.colors.border_strong
    }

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
    Text {
        id: label
        textFormat: Text.PlainText
        text: String(segment.modelData)
        x: segment.choice.fill_width ? (segment.width - implicitWidth) / 2 : 13
        y: (segment.height - height) / 2
        font.pointSize: 13.5 * 0.75
        font.weight: Font.DemiBold
        color: segment.is_current ? Palette.colors.on_accent : Palette.colors.text_primary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        enabled: segment.choice.enabled
        hoverEnabled: segment.choice.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: segment.choice.selected(segment.index)
    }
}
