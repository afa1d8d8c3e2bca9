// One setting line packaged as a widget: a thin divider on top, the
// padded line with the setting's label block (and an empty trailing cell),
// and under it the explanation while the row's help is open.
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    property string title: ""
    property string description: ""
    property string help: ""
    property bool hide_divider: false
    // What the line holds at its end (a button); none by default.
    property Component trailing_item: null

    implicitWidth: line.implicitWidth
    implicitHeight: divider.height + line.height + hint.height

    Rectangle {
        id: divider
        objectName: "panel_divider"
        width: root.width
        height: root.hide_divider ? 0 : 1
        visible: !root.hide_divider
        color: Palette.colors.border_subtle
        Accessible.ignored: true
    }
    Item {
        id: line
        objectName: "panel_line"
        y: divider.height
        width: root.width
        // Never shorter than 52 px; the row is inset 8 px top and bottom.
        height: Math.max(52, row.implicitHeight + 16)
        implicitWidth: 16 + row.implicitWidth + 12 + trailing.implicitWidth + 16
        SettingRow {
            id: row
            objectName: "panel_row"
            x: 16
            y: 8
            width: Math.max(0, line.width - 32 - 12 - trailing.width)
            height: line.height - 16
            title: root.title
            description: root.description
            help: root.help
        }
        Item {
            id: trailing
            objectName: "panel_trailing"
            x: row.x + row.width + 12
            y: 8
            width: trailing_slot.item ? trailing_slot.item.implicitWidth : 0
            implicitWidth: width
            height: line.height - 16
            Loader {
                id: trailing_slot
                objectName: "panel_trailing_slot"
                active: root.trailing_item !== null
                sourceComponent: root.trailing_item
            }
        }
    }
    DetailsText {
        id: hint
        objectName: "panel_hint"
        y: line.y + line.height
        width: root.width
        height: implicitHeight
        text: root.help
        shown: row.help_open && root.help !== ""
    }
}
