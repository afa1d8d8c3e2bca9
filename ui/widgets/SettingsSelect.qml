// The settings window's drop-down select. The box shows the current option
// and a chevron; a click, Space or Return opens the list of every option
// 4 px under it, and Up and Down step through the options without opening
// it. The list closes on a choice, on Escape and on a press outside it, and
// every close clears `list_open`. A list taller than the room under the
// box scrolls. Neither a pick nor a step moves the current option: the
// page does, from what it stored.
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    property var options: []
    property int current_index: -1
    property string accessible_label: ""
    // The other name of the options.
    property alias model: root.options
    readonly property bool list_open: list_item !== null
    // The same under its other name: the list shows.
    readonly property bool open: list_open
    property Item list_item: null
    signal selected(int index)

    readonly property int option_count: options ? options.length : 0
    readonly property bool has_choice: current_index >= 0 && current_index < option_count
    readonly property string shown_text: has_choice ? String(options[current_index]) : ""

    implicitWidth: 220
    implicitHeight: 36
    Accessible.role: Accessible.ComboBox
    Accessible.name: accessible_label
    Accessible.description: shown_text
    Accessible.onPressAction: if (enabled) root.open_list()

    function open_list() {
        if (!enabled) return
        keys.forceActiveFocus()
        close_list()
        const host = root.Window.window ? root.Window.window.contentItem : null
        list_item = list_component.createObject(host !== null ? host : root)
    }
    function close_list() {
        if (list_item !== null) {
            // Destruction waits for the event loop: stop it taking input now.
            list_item.visible = false
            list_item.enabled = false
            list_item.destroy()
            list_item = null
        }
    }
    // A pick is only reported: the page moves `current_index` once it has
    // taken the choice, so a binding to the stored value stays in place.
    function choose(index) {
        selected(index)
        close_list()
    }
    function step(by) {
        if (root.option_count === 0) return
        root.selected(Math.max(0, Math.min(root.current_index + by, root.option_count - 1)))
    }
    Component.onDestruction: close_list()
    onEnabledChanged: if (!enabled) close_list()

    Rectangle {
        objectName: "select_box"
        width: root.width
        height: 36
        radius: 8
        color: Palette.colors.surface
        border.width: root.list_open || keys.activeFocus ? 2 : 1
        border.color: root.list_open || keys.activeFocus ? Palette.colors.accent_fixed : Palette.colors.border_input

        Text {
            objectName: "select_value"
            text: root.shown_text
            textFormat: Text.PlainText
            x: 12
            width: Math.max(0, root.width - 48)
            y: (36 - height) / 2
            font: Fonts.font("Nunito", 13.5, 400)
            elide: Text.ElideRight
            color: root.current_index < 0 ? Palette.colors.text_muted : Palette.colors.text_primary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Icon {
            x: root.width - 28
            y: 10
            source: "chevron_down"
            size: 16
            tint: Palette.colors.chevron
        }
        Item {
            id: keys
            objectName: "select_keys"
            anchors.fill: parent
            activeFocusOnTab: root.enabled
            Keys.onPressed: (event) => {
                if (!root.enabled) return
                if (event.key === Qt.Key_Down) {
                    root.step(1)
                } else if (event.key === Qt.Key_Up) {
                    root.step(-1)
                } else if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                    root.open_list()
                } else if (event.key === Qt.Key_Escape && root.list_item !== null) {
                    root.close_list()
                } else {
                    return
                }
                event.accepted = true
            }
        }
        MouseArea {
            anchors.fill: parent
            enabled: root.enabled
            cursorShape: Qt.PointingHandCursor
            onClicked: root.open_list()
        }
    }

    Component {
        id: list_component
        // Covers the window: a press outside the list closes it.
        MouseArea {
            id: scrim
            objectName: "select_list_scrim"
            anchors.fill: parent
            z: 10000
            onPressed: root.close_list()
            readonly property point origin: root.mapToItem(parent, 0, 40)
            // The list stays inside the window: what does not fit scrolls.
            readonly property real full_height: 8 + 34 * root.option_count
            readonly property real room: Math.max(42, height - origin.y - 8)

            Item {
                objectName: "select_list"
                x: scrim.origin.x
                y: scrim.origin.y
                width: root.width
                height: Math.min(scrim.full_height, scrim.room)

                Shadow {
                    anchors.fill: parent
                    anchors.topMargin: 6
                    anchors.bottomMargin: -6
                    radius: 8
                    blur: 14
                    color: Palette.colors.shadow
                }
                Rectangle {
                    anchors.fill: parent
                    radius: 8
                    border.width: 1
                    border.color: Palette.colors.border_subtle
                    color: Palette.colors.surface
                    // Presses on the list itself do not reach the scrim.
                    MouseArea { anchors.fill: parent }
                }
                // The rows span the whole list, their fills up to its edges.
                Flickable {
                    id: list_view
                    objectName: "select_list_view"
                    width: parent.width
                    height: parent.height
                    clip: true
                    contentWidth: width
                    contentHeight: scrim.full_height
                    boundsBehavior: Flickable.StopAtBounds
                    flickableDirection: Flickable.VerticalFlick
                    // The current option is in view when the list opens.
                    Component.onCompleted: {
                        if (root.has_choice)
                            contentY = Math.max(0, Math.min(contentHeight - height, 4 + 34 * root.current_index - (height - 34) / 2))
                    }
                    Column {
                        y: 4
                        width: list_view.width
                        Repeater {
                            model: root.option_count
                            delegate: Item {
                                id: option
                                required property int index
                                readonly property bool current: Math.abs(root.current_index - index) < 1e-6
                                objectName: "select_option_" + index
                                width: list_view.width
                                height: 34
                                Accessible.role: Accessible.ListItem
                                Accessible.name: String(root.options[index])
                                Accessible.selectable: true
                                Accessible.selected: current
                                Accessible.onPressAction: root.choose(index)
                                Rectangle {
                                    objectName: "select_option_highlight"
                                    anchors.fill: parent
                                    radius: 6
                                    // The pointer's fill wins, on the current option too.
                                    color: option_touch.containsMouse ? Palette.colors.hover_background
                                         : option.current ? Palette.colors.selected_background : "transparent"
                                }
                                Text {
                                    objectName: "select_option_text"
                                    x: 14
                                    width: Math.max(0, root.width - 48)
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: String(root.options[option.index])
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    font: Fonts.font("Nunito", 13.5, option.current ? 600 : 400)
                                    color: Palette.colors.text_primary
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: text
                                }
                                Loader {
                                    objectName: "select_option_check"
                                    active: option.current
                                    x: root.width - 30
                                    y: (34 - 15) / 2
                                    sourceComponent: Icon {
                                        source: "check"
                                        size: 15
                                        tint: Palette.colors.accent
                                    }
                                }
                                MouseArea {
                                    id: option_touch
                                    anchors.fill: parent
                                    hoverEnabled: true
                                    cursorShape: Qt.PointingHandCursor
                                    onClicked: root.choose(option.index)
                                }
                            }
                        }
                    }
                }
                ThinScrollBar {
                    view: list_view
                    x: list_view.width - 7
                }
            }
        }
    }
}
