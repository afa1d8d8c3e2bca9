// A check box with a wrapped label. A click ticks or unticks it; the owner
// sees the change through `checked` (it links it both ways to its own
// property, so a change from outside shows at once too).
import Kelvaran.Globals
import Kelvaran.Widgets
import QtQuick

Item {
    id: root
    property bool checked: false
    property string text: ""
    implicitHeight: Math.max(24, label.implicitHeight + 4)
    height: implicitHeight
    Accessible.role: Accessible.CheckBox
    Accessible.name: text
    Accessible.checkable: true
    Accessible.checked: checked
    Accessible.onToggleAction: if (enabled) root.checked = !root.checked
    Accessible.onPressAction: if (enabled) root.checked = !root.checked

    // The white tick of a ticked box; it exists only while the box is ticked.
    component CheckMark: Icon {
        size: 14
        source: "check"
        tint: Palette.colors.on_accent
        Accessible.ignored: true
    }

    // A disabled box keeps its ticked or unticked look; only the label fades.
    Rectangle {
        id: box
        objectName: "setup_check_box_square"
        y: 3
        width: 18
        height: 18
        radius: 4
        color: root.checked ? Palette.colors.accent : Palette.colors.surface
        border.width: root.checked ? 0 : 1.5
        border.color: Palette.colors.border_strong
        Loader {
            objectName: "setup_check_mark"
            active: root.checked
            x: 2
            y: 2
            sourceComponent: CheckMark {}
        }
    }
    Text {
        id: label
        objectName: "setup_check_box_label"
        x: 28
        y: 3
        width: root.width - 28
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        text: root.text
        font.pointSize: 13.5 * 0.75
        color: root.enabled ? Palette.colors.text_primary : Palette.colors.text_muted
        Accessible.ignored: true
    }
    // As high as the label, and never lower than 24 px.
    MouseArea {
        objectName: "setup_check_box_touch"
        width: root.width
        height: Math.max(label.implicitHeight, 24)
        enabled: root.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: root.checked = !root.checked
    }
}
