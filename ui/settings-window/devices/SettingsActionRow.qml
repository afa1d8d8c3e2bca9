// A row that starts one device flow: the title and description on the
// left, one button on the right that reads "Close" while the flow is open.
// The page places the flow's panel under the row and decides what opens.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Settings

Item {
    id: root
    property string title: ""
    property string description: ""
    property string button_label: ""
    property bool open: false
    property bool button_disabled: false
    property bool hide_separator: false
    // The other names of the button's text, of its disabled state and of
    // the missing line above the first row of a group.
    property alias action_label: root.button_label
    property alias disabled: root.button_disabled
    property alias hide_divider: root.hide_separator
    signal clicked()

    // The row's natural height: the setting or the 32 px button, whichever
    // is higher, with 8 px above and below, and never under 52 px.
    readonly property real content_height: Math.max(52, Math.max(setting.implicitHeight, 32) + 16)
    // A holder that gives less keeps the row at 52 px at least; one that
    // gives more leaves the rest empty under it.
    readonly property real row_height: Math.max(52, Math.min(root.height - divider.height, content_height))
    readonly property real button_preferred: Math.max(40, button.implicitWidth)
    implicitWidth: setting.implicitWidth + button_preferred + 12 + 32
    implicitHeight: divider.height + content_height
    // The setting takes what the button leaves; in a row too narrow for
    // both, each gives up width in proportion to what it has beyond its
    // least width (0 for the setting, 40 px for the button).
    readonly property real parts_width: Math.max(0, root.width - 44)
    readonly property real button_width: {
        const wanted = setting.implicitWidth + button_preferred
        if (parts_width >= wanted) return button_preferred
        const room = setting.implicitWidth + button_preferred - 40
        if (room <= 0) return 40
        return Math.max(40, button_preferred - (wanted - parts_width) * (button_preferred - 40) / room)
    }
    Layout.minimumWidth: 40 + 12 + 32
    Layout.minimumHeight: divider.height + 52
    Layout.maximumHeight: implicitHeight

    Rectangle {
        id: divider
        width: root.width
        height: root.hide_separator ? 0 : 1
        visible: !root.hide_separator
        color: Palette.colors.border_subtle
        Accessible.ignored: true
    }
    SettingRow {
        id: setting
        objectName: "flow_row_setting"
        x: 16
        y: divider.height + 8
        width: Math.max(0, root.parts_width - root.button_width)
        height: root.row_height - 16
        title: root.title
        description: root.description
    }
    SettingsButton {
        id: button
        objectName: "flow_row_button"
        x: root.width - 16 - width
        y: divider.height + 8
        width: root.button_width
        text: root.open ? DevicesTexts.flow_close(Language.language) : root.button_label
        enabled: !root.button_disabled
        onClicked: root.clicked()
    }
    // The row's hint place, never shown: it takes no room under the row.
    SettingsHintText {
        objectName: "flow_row_hint"
        y: divider.height + root.row_height
        width: root.width
        text: ""
        shown: false
    }
}
