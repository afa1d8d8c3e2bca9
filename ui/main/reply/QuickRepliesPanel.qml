// The quick replies menu under the reader's "More ways to reply" chevron:
// reply to the sender, reply to all, the stored quick replies with the way
// to edit them. It is drawn over the whole window, so that the reader
// pane's clip never cuts it and a press anywhere outside the panel (the
// message list as well as the pane) or Escape closes it; every row closes
// it before it acts. The layer over the window holds the keyboard as a
// menu does (MenuScope): a row's close hands it to the main view, Escape or
// a press outside give it back to the chevron that opened the menu.
// `panel_x` and `panel_y` are relative to the item the menu is loaded in.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

FocusScope {
    id: root
    objectName: "quick_replies_popup"
    property real panel_x: 0
    property real panel_y: 0
    readonly property int lang: Language.language
    readonly property int quick_count: Reader.quick_reply_list ? Reader.quick_reply_list.count : 0
    // A press outside or Escape: the popup goes, the focus stays where it is.
    signal dismissed()
    // A row's own close: the host gives the focus back to the main view.
    signal menu_closed()
    signal settings_requested()

    function close_menu() {
        root.dismissed()
        root.menu_closed()
    }
    function edit_quick_replies() {
        SettingsState.go_to_settings_page(4, 0)
        SettingsState.settings_open = true
        root.settings_requested()
    }

    // Reply to every recipient, with their number.
    component ReplyAllRow: MenuItem {
        objectName: "quick_reply_all"
        width: 288
        icon: "reply_all"
        text: ReplyTexts.reply_all_count_label(root.lang).split("%1").join(String(Reader.reply_all_count))
        hint: "A"
        onClicked: {
            root.close_menu()
            Composer.reply_all_clicked()
        }
    }
    // One stored quick reply.
    component QuickReplyEntry: MenuItem {
        objectName: "quick_reply_entry"
        required property int index
        required property var model
        text: model.text
        width: 288
        height: 34
        icon: "message_reply"
        onClicked: {
            const chosen = index
            root.close_menu()
            Reader.quick_reply_chosen(chosen)
        }
    }

    // The caption over the stored quick replies.
    component QuickRepliesHeader: Text {
        objectName: "quick_replies_header"
        textFormat: Text.PlainText
        x: 14
        width: 288 - 14
        height: 22
        text: ReplyTexts.quick_replies_caption(root.lang)
        font.pixelSize: 12
        color: Palette.colors.text_muted
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    // To the settings page of the quick replies.
    component EditQuickRepliesRow: MenuItem {
        objectName: "quick_replies_edit"
        width: 288
        icon: "pen_line"
        text: ReplyTexts.edit_quick_replies_label(root.lang)
        onClicked: {
            root.close_menu()
            root.edit_quick_replies()
        }
    }
    // The six reactions, for the message the menu was filled for.
    component ReactionPickerRow: Item {
        width: 288
        height: 52
        ReactionPicker {
            objectName: "quick_replies_reactions"
            x: 4
            y: 4
            onReact: function(emoji) {
                const target = Reader.reaction_target
                root.close_menu()
                Reader.message_react(target, emoji)
            }
        }
    }

    MenuScope {
        id: layer
        objectName: "quick_replies_keys"
        // Owned by the menu (it goes with it), drawn over the window, and
        // what holds the keyboard, being outside the menu's own item.
        onEscape_pressed: root.dismissed()
        parent: root.Window.window ? root.Window.window.contentItem : root
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0
        z: 1000
        // Hidden with the menu, even before the instance goes.
        visible: root.visible
        readonly property point origin: parent === root ? Qt.point(0, 0) : root.mapToItem(parent, 0, 0)

        MouseArea {
            anchors.fill: parent
            onPressed: root.dismissed()
        }
        Item {
            id: panel
            objectName: "quick_replies_panel"
            Accessible.role: Accessible.PopupMenu
            Accessible.name: ReplyTexts.more_ways_to_reply_label(root.lang)
            x: layer.origin.x + root.panel_x
            y: layer.origin.y + root.panel_y
            width: 288
            height: column.height + 8
            Shadow {
                y: 6
                width: parent.width
                height: parent.height
                radius: 10
                blur: 14
                color: Palette.colors.shadow
            }
            Rectangle {
                anchors.fill: parent
                radius: 10
                border.width: 1
                border.color: Palette.colors.border_subtle
                color: Palette.colors.surface
            }
            MouseArea { anchors.fill: parent }
            Column {
                id: column
                y: 4
                width: 288
                MenuItem {
                    objectName: "quick_reply_to_sender"
                    width: 288
                    icon: "reply_arrow"
                    text: ReplyTexts.reply_to_label(root.lang).split("%1").join(Reader.reply_to_name)
                    hint: "R"
                    onClicked: {
                        root.close_menu()
                        Composer.reply_clicked()
                    }
                }
                Loader {
                    active: Reader.reply_all_count > 0
                    visible: active
                    sourceComponent: ReplyAllRow {}
                }
                // Offered while the preferences keep quick replies and no
                // other draft is being written or waits to be resumed.
                Loader {
                    active: root.quick_count > 0 && Composer.pref_flag && !Composer.has_draft_to_resume
                            && !Composer.composer_window_visible
                    visible: active
                    sourceComponent: Column {
                        width: 288
                        MenuDivider { width: 288 }
                        QuickRepliesHeader {}
                        Repeater {
                            model: Reader.quick_reply_list
                            delegate: QuickReplyEntry {}
                        }
                        EditQuickRepliesRow {}
                    }
                }
                // The six reactions, for the message the menu was filled for.
                Loader {
                    active: Reader.reaction_target >= 0
                    visible: active
                    sourceComponent: Column {
                        width: 288
                        MenuDivider { width: 288 }
                        ReactionPickerRow {}
                    }
                }
            }
        }
    }
}
