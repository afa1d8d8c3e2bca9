// A row of pill-shaped tabs, one per text of `options`; the tab at
// `selected_index` is highlighted. The host binds `selected_index` both ways
// (`current` is the same index under the name other views use).
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    property var options: []
    property int selected_index: 0
    property alias current: root.selected_index

    implicitWidth: tabs.implicitWidth
    implicitHeight: 28
    Accessible.role: Accessible.PageTabList

    // One segment: its index and text come from the row of `options`.
    component SegmentedTab: Item {
        id: tab
        required property int index
        required property var modelData
        readonly property bool selected: index === root.selected_index
        width: label.implicitWidth + 26
        height: 28
        Accessible.role: Accessible.PageTab
        Accessible.name: String(modelData)
        Accessible.selectable: true
        Accessible.selected: selected
        Accessible.onPressAction: if (root.enabled) root.selected_index = index

        Shadow {
            anchors.fill: parent
            radius: 14
            blur: tab.selected ? 3 : 0
            visible: tab.selected
            color: Palette.colors.segment_shadow
        }
        Rectangle {
            anchors.fill: parent
            radius: 14
            color: tab.selected ? Palette.colors.segment_selected
                                : touch.containsMouse ? Palette.colors.hover_background : "transparent"
        }
        Text {
            id: label
            textFormat: Text.PlainText
            text: String(tab.modelData)
            x: 13
            y: (28 - height) / 2
            font.pointSize: 13 * 0.75
            font.weight: tab.selected ? Font.DemiBold : Font.Normal
            color: tab.selected ? Palette.colors.segment_selected_text : Palette.colors.text_secondary
        }
        MouseArea {
            id: touch
            anchors.fill: parent
            hoverEnabled: root.enabled
            cursorShape: Qt.PointingHandCursor
            onClicked: root.selected_index = tab.index
        }
    }

    Row {
        id: tabs
        spacing: 4
        Repeater {
            model: root.options
            delegate: SegmentedTab {}
        }
    }
}
