// One entry of a list editor: its text and the trash button that asks to
// remove it.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    id: root
    required property int index
    required property var row
    property string remove_label: ""
    readonly property string entry_text: row ? row.text : ""
    signal remove(string text)

    objectName: "list_editor_row_" + index
    width: parent ? parent.width : implicitWidth
    implicitWidth: 420
    implicitHeight: 1 + line.height + hint.height

    Rectangle {
        width: root.width
        height: 1
        color: Palette.colors.border_subtle
    }
    Item {
        id: line
        y: 1
        width: root.width
        height: Math.max(52, setting.implicitHeight + 16)
        SettingRow {
            id: setting
            x: 16
            y: 8
            width: Math.max(0, root.width - 32 - 12 - 32)
            height: line.height - 16
            title: root.entry_text
        }
        SquareIconButton {
            objectName: "list_editor_remove"
            size: 32
            icon_size: 16
            faded_when_disabled: true
            x: root.width - 16 - 32
            y: 8
            icon: "trash"
            icon_color: Palette.colors.danger
            label: root.remove_label + " " + root.entry_text
            onClicked: root.remove(root.entry_text)
        }
    }
    // Entries carry no explanation: the hint stays closed and takes no
    // height, like the hint under any other setting row.
    DetailsText {
        id: hint
        y: line.y + line.height
        width: root.width
        text: ""
        shown: false
    }
}
