// Drop-down selection box. The box shows the chosen option and a chevron; a
// click, Space or Return opens the list of every option 4 px below it, and
// Up and Down step through the options without opening it. The list closes
// when an option is chosen, on Escape and on a click outside it.
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    property var options: []
    property int current_index: -1
    property bool list_open: false
    signal selected(int index)

    readonly property int option_count: options ? options.length : 0
    readonly property bool has_choice: current_index >= 0 && current_index < option_count
    readonly property string shown_text: has_choice ? String(options[current_index]) : ""
    property Item list_item: null

    implicitHeight: 36
    implicitWidth: 200
    Accessible.role: Accessible.ComboBox
    Accessible.name: shown_text
    Accessible.onPressAction: if (enabled) root.open_list()

    function open_list() {
        if (!enabled)
            return;
        keys.forceActiveFocus();
        list_open = true;
        close_list();
        const host = root.Window.window ? root.Window.window.contentItem : null;
        list_item = list_component.createObject(host !== null ? host : root);
    }
    function close_list() {
        if (list_item !== null) {
            // Destruction waits for the event loop: stop it taking input now.
            list_item.visible = false;
            list_item.enabled = false;
            list_item.destroy();
            list_item = null;
        }
    }
    function dismiss() {
        close_list();
        list_open = false;
    }
    function choose(index) {
        current_index = index;
        selected(index);
        dismiss();
    }
    Component.onDestruction: close_list()
    onEnabledChanged: if (!enabled) dismiss()

    Rectangle {
        id: frame
        width: root.width
        height: 36
        radius: 8
        color: Palette.colors.surface
        border.width: root.list_open || keys.activeFocus ? 2 : 1
        border.color: root.list_open || keys.activeFocus ? Palette.colors.accent_fixed : Palette.colors.border_input

        Text {
            textFormat: Text.PlainText
            text: root.shown_text
            x: 12
            width: root.width - 48
            y: (36 - height) / 2
            font.pointSize: 13.5 * 0.75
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
            anchors.fill: parent
            activeFocusOnTab: root.enabled
            Keys.onPressed: event => {
                if (!root.enabled)
                    return;
                if (event.key === Qt.Key_Down) {
                    root.current_index = Math.min(root.current_index + 1, root.option_count - 1);
                    root.selected(root.current_index);
                } else if (event.key === Qt.Key_Up) {
                    root.current_index = Math.max(root.current_index - 1, 0);
                    root.selected(root.current_index);
                } else if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                    root.open_list();
                } else if (event.key === Qt.Key_Escape && root.list_item !== null) {
                    root.dismiss();
                } else {
                    return;
                }
                event.accepted = true;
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
        // Covers the window: a press outside the list dismisses it.
        MouseArea {
            id: scrim
            anchors.fill: parent
            z: 10000
            onPressed: root.dismiss()
            readonly property point origin: root.mapToItem(parent, 0, 40)

            Item {
                x: scrim.origin.x
                y: scrim.origin.y
                width: root.width
                height: 8 + 34 * root.option_count

                // The list's shadow, 6 lower.
                Shadow {
                    y: 6
                    width: parent.width
                    height: parent.height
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
                Column {
                    y: 4
                    width: root.width
                    Repeater {
                        model: root.options
                        delegate: Item {
                            id: option
                            required property int index
                            required property var modelData
                            readonly property bool chosen: index === root.current_index
                            width: root.width
                            height: 34
                            Accessible.role: Accessible.ListItem
                            Accessible.name: String(modelData)
                            Accessible.selected: chosen
                            Accessible.onPressAction: root.choose(index)

                            Rectangle {
                                x: 4
                                width: root.width - 8
                                height: 34
                                radius: 6
                                color: row_touch.containsMouse ? Palette.colors.hover_background
                                       : option.chosen ? Palette.colors.selected_background : "transparent"
                            }
                            Text {
                                textFormat: Text.PlainText
                                text: String(option.modelData)
                                x: 14
                                width: root.width - 48
                                y: (34 - height) / 2
                                font.pointSize: 13.5 * 0.75
                                font.weight: option.chosen ? Font.DemiBold : Font.Normal
                                elide: Text.ElideRight
                                color: Palette.colors.text_primary
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                            }
                            // The check mark exists on the chosen row only.
                            Loader {
                                active: option.chosen
                                x: root.width - 30
                                y: 9.5
                                sourceComponent: Icon {
                                    objectName: "option_check_mark"
                                    source: "check"
                                    size: 15
                                    tint: Palette.colors.accent
                                }
                            }
                            MouseArea {
                                id: row_touch
                                anchors.fill: parent
                                hoverEnabled: root.enabled
                                cursorShape: Qt.PointingHandCursor
                                onClicked: root.choose(option.index)
                            }
                        }
                    }
                }
            }
        }
    }
}
