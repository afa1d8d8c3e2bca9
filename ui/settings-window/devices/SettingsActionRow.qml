// A row that starts one device flow: the title and description on the
// left, one button on the right that reads "Close" while the flow is open.
// The page places the flow's panel under the row and decides what opens.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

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

    // The row's height: the setting or the 32 px button, whichever is
    // higher, with 8 px above and below, and never under 52 px. The row asks
    // for exactly that under its divider, as its least and its natural
    // height alike: a description that wraps to more lines is never cut.
    readonly property real content_height: Math.max(52, Math.max(setting.implicitHeight, 32) + 16)
    readonly property real row_height: content_height
    readonly property real button_preferred: Math.max(40, button.implicitWidth)
    implicitWidth: setting.implicitWidth + button_preferred + 12 + 32
    implicitHeight: divider.height + content_height
    // Across, the button keeps its natural width while the setting gives
    // way; only once the setting has no width left does the button narrow,
    // and never under 40 px.
    readonly property real parts_width: Math.max(0, root.width - 44)
    readonly property real button_width: Math.max(40, Math.min(button_preferred, parts_width))
    readonly property real setting_width: Math.max(0, parts_width - button_width)
    Layout.minimumWidth: 40 + 12 + 32
    Layout.minimumHeight: implicitHeight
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
        width: root.setting_width
        height: root.row_height - 16
        title: root.title
        description: root.description
    }
    SettingsButton {
        id: button
        objectName: "flow_row_button"
        // After the setting and the 12 px gap; in a row too narrow even for
        // the 40 px button it starts there and runs past the right edge.
        x: 16 + root.setting_width + 12
        y: divider.height + 8
        width: root.button_width
        text: root.open ? DevicesTexts.flow_close(Language.language) : root.button_label
        enabled: !root.button_disabled
        onClicked: root.clicked()
    }
    // The row's hint place, never shown: it takes no room under the row.
    DetailsText {
        objectName: "flow_row_hint"
        y: divider.height + root.row_height
        width: root.width
        text: ""
        shown: false
    }
}
