// One line of a settings card with a help tip: a divider (none for the
// first line of a card), the title with an optional description, the control
// at the right, 8 px below the line's top, and the help paragraph under it
// while its tip is open. The help and the storage pages draw their lines
// with it.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    id: root
    property string title: ""
    property string description: ""
    property string help: ""
    property bool first: false
    // The name the line's text block goes by (each page's lines have their own).
    property string text_name: ""
    property bool description_wraps: false
    default property alias trailing: trailing_slot.data
    property real trailing_width: 0

    width: parent ? parent.width : implicitWidth
    implicitWidth: 420
    implicitHeight: divider.height + line.height + hint.implicitHeight

    Rectangle {
        id: divider
        width: root.width
        height: root.first ? 0 : 1
        color: Palette.colors.border_subtle
    }
    Item {
        id: line
        y: divider.height
        width: root.width
        height: Math.max(52, setting.implicitHeight + 16, 32 + 16)
        SettingRow {
            id: setting
            objectName: root.text_name
            x: 16
            y: 8
            width: Math.max(0, root.width - 32 - 12 - root.trailing_width)
            height: line.height - 16
            title: root.title
            description: root.description
            description_wraps: root.description_wraps
            help: root.help
        }
        Item {
            id: trailing_slot
            x: root.width - 16 - root.trailing_width
            y: 8
            width: root.trailing_width
            height: line.height - 16
        }
    }
    DetailsText {
        id: hint
        y: line.y + line.height
        width: root.width
        text: root.help
        shown: setting.help_open && root.help !== ""
    }
}
