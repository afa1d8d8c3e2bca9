// A setting line that ends in a segmented choice: the title block on the
// left, the options at the top right, the explanation under it while the
// help is open. A click reports the option's index; the page moves the choice.
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    property string title: ""
    property string description: ""
    property string help: ""
    property var choices: []
    property int current_index: 0
    property bool divider: false
    readonly property bool help_open: setting.help_open
    signal chosen(int index)

    width: parent ? parent.width : implicitWidth
    implicitWidth: 420
    implicitHeight: (divider ? 1 : 0) + line.height + hint.implicitHeight

    Rectangle {
        width: root.width
        height: root.divider ? 1 : 0
        color: Palette.colors.border_subtle
    }
    Item {
        id: line
        y: root.divider ? 1 : 0
        width: root.width
        height: Math.max(52, setting.implicitHeight + 16, 32 + 16)
        SettingRow {
            id: setting
            x: 16
            y: 8
            width: Math.max(0, root.width - 32 - 12 - choice.width)
            height: line.height - 16
            title: root.title
            description: root.description
            help: root.help
        }
        SettingsSegmentedChoice {
            id: choice
            objectName: "choice"
            x: root.width - 16 - width
            y: 8
            width: Math.min(implicitWidth, Math.max(0, root.width - 32 - 12))
            options: root.choices
            current_index: root.current_index
            accessible_label: root.title
            onSelected: (index) => root.chosen(index)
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
