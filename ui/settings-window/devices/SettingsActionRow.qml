// A row that starts one device flow: the title and description on the
// left, one button on the right that reads "Close" while the flow is open.
// The page places the flow's panel under the row and decides what opens.
import Kelvaran.Globals
import QtQuick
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

    readonly property real content_height: Math.max(52, Math.max(setting.implicitHeight, 32) + 16)
    implicitWidth: setting.implicitWidth + Math.max(40, button.implicitWidth) + 12 + 32
    implicitHeight: divider.height + content_height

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
        x: 16
        y: divider.height + 8
        width: Math.max(0, root.width - 32 - 12 - button.width)
        height: root.content_height - 16
        title: root.title
        description: root.description
    }
    SettingsButton {
        id: button
        objectName: "flow_row_button"
        x: root.width - 16 - width
        y: divider.height + 8
        width: Math.max(40, implicitWidth)
        text: root.open ? DevicesTexts.flow_close(Language.language) : root.button_label
        enabled: !root.button_disabled
        onClicked: root.clicked()
    }
    // The row's hint place, never shown: it takes no room under the row.
    SettingsHintText {
        objectName: "flow_row_hint"
        y: divider.height + root.content_height
        width: root.width
        text: ""
        shown: false
    }
}
