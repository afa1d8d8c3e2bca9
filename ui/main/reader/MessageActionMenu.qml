// The menu of actions on one message of the reader: react to it (when it
// accepts reactions), reply to it, forward it, mark it read or unread,
// delete this copy. Covers the pane so that a click outside the panel
// closes it; every choice closes it first, "React" only turns into the row
// of reactions. It holds the keyboard as a menu does (MenuScope).
import QtQuick
import Kelvaran.Globals as K
import Kelvaran.Widgets

MenuScope {
    id: root
    objectName: "reader_message_menu"
    property int message_index: 0
    property bool message_seen: false
    property bool can_react: false
    property bool picker_open: false
    property real panel_x: 0
    property real panel_y: 0
    readonly property int lang: K.Language.language
    signal close()

    function choose(action) {
        root.close()
        K.Reader.message_action(root.message_index, action)
    }

    onEscape_pressed: root.close()

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onPressed: root.close()
    }
    Item {
        objectName: "reader_message_menu_panel"
        Accessible.role: Accessible.PopupMenu
        x: root.panel_x
        y: root.panel_y
        width: 252
        height: column.height + 8
        K.Shadow {
            y: 6
            width: parent.width
            height: parent.height
            radius: 10
            blur: 14
            color: K.Palette.colors.shadow
        }
        Rectangle {
            anchors.fill: parent
            radius: 10
            border.width: 1
            border.color: K.Palette.colors.border_subtle
            color: K.Palette.colors.surface
        }
        MouseArea { anchors.fill: parent }
        Column {
            id: column
            y: 4
            width: 252
            Loader {
                active: root.can_react && !root.picker_open
                visible: active
                sourceComponent: MenuItem {
                    objectName: "menu_react"
                    width: 252
                    icon: "smile_plus"
                    text: K.ActionTexts.react_label(root.lang)
                    hint: "\u203A"
                    onClicked: root.picker_open = true
                }
            }
            Loader {
                active: root.can_react && root.picker_open
                visible: active
                sourceComponent: Item {
                    width: 252
                    height: 52
                    ReactionPicker {
                        x: 4
                        y: 4
                        onReact: (emoji) => {
                            const index = root.message_index
                            root.picker_open = false
                            root.close()
                            K.Reader.message_react(index, emoji)
                        }
                    }
                }
            }
            MenuItem {
                objectName: "menu_reply"
                width: 252
                icon: "reply"
                text: K.SharedTexts.reply_message_label(root.lang)
                onClicked: root.choose("reply")
            }
            MenuItem {
                objectName: "menu_forward"
                width: 252
                icon: "forward"
                text: K.SharedTexts.forward_message_label(root.lang)
                onClicked: root.choose("forward")
            }
            MenuItem {
                objectName: "menu_read_state"
                width: 252
                icon: root.message_seen ? "mail" : "mail_open"
                text: root.message_seen ? K.SharedTexts.menu_mark_unread_label(root.lang) : K.SharedTexts.menu_mark_read_label(root.lang)
                onClicked: root.choose("unread")
            }
            MenuDivider { width: 252 }
            MenuItem {
                objectName: "menu_delete_copy"
                width: 252
                icon: "trash"
                danger: true
                text: K.SharedTexts.delete_copy_label(root.lang)
                onClicked: root.choose("delete-copy")
            }
        }
    }
}
