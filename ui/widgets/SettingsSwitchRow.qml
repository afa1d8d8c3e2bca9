// A setting line that ends in a switch: the title block on the left, the
// switch on the right, the explanation under it while the help is open.
// The switch has no state of its own: a click reports the opposite of
// `checked`, and the page moves it.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts

Item {
    id: root
    property string title: ""
    property string description: ""
    property string help: ""
    property bool checked: false
    property string switch_label: ""
    property bool divider: false
    // False: the switch is drawn faded and neither a click nor its
    // accessible action does anything.
    property bool switch_enabled: true
    readonly property bool help_open: setting.help_open
    signal toggled(bool on)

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
        height: Math.max(52, setting.implicitHeight + 16, 28 + 16)
        SettingRow {
            id: setting
            x: 16
            y: 8
            width: Math.max(0, root.width - 32 - 12 - 44)
            height: line.height - 16
            title: root.title
            description: root.description
            help: root.help
        }
        ToggleSwitch {
            objectName: "switch"
            x: root.width - 16 - 44
            y: 8
            width: 44
            height: 28
            checked: root.checked
            accessible_label: root.switch_label
            enabled: root.switch_enabled
            onToggled: (on) => root.toggled(on)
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
