// The first page of a message row's menu: the pages for labels and the
// destination folder, the actions on the messages the menu targets
// (archive, delete, read or unread, mute or unmute, spam) and, when a
// sender address can be read, blocking it. Action rows close the menu
// before the action goes out; the "›" rows turn the page.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Column {
    id: root
    // Asks the host to close the menu; then the action is sent.
    signal dismiss()
    // Asks the host to show another page (1 category, 2 labels, 3 folder).
    signal page_wanted(int pane)
    width: 252
    spacing: 0

    function act(action) {
        root.dismiss()
        MailList.list_action(action)
    }
    readonly property bool english: Math.abs(Language.language - 1) < 1e-6
    readonly property bool german: Math.abs(Language.language - 2) < 1e-6

    // Made only while the list offers a category move.
    Loader {
        active: MailList.row_menu_can_categorize
        visible: active
        sourceComponent: MenuItem {
            objectName: "row_menu_category"
            width: 252
            height: 34
            icon: "inbox"
            text: root.english ? "Category" : root.german ? "Kategorie" : "Catégorie"
            hint: "\u203A"
            onClicked: root.page_wanted(1)
        }
    }
    MenuItem {
        objectName: "row_menu_labels"
        width: 252
        height: 34
        icon: "tag"
        text: root.english || root.german ? "Labels" : "Étiquettes"
        hint: "\u203A"
        onClicked: root.page_wanted(2)
    }
    MenuItem {
        objectName: "row_menu_move"
        width: 252
        height: 34
        icon: "folder_input"
        text: SharedTexts.move_to_label(Language.language)
        hint: "\u203A"
        onClicked: root.page_wanted(3)
    }
    MenuDivider { width: 252 }
    MenuItem {
        objectName: "row_menu_archive"
        width: 252
        height: 34
        icon: "archive"
        text: SharedTexts.list_archive_label(Language.language)
        hint: "E"
        onClicked: root.act("archive")
    }
    MenuItem {
        objectName: "row_menu_delete"
        width: 252
        height: 34
        icon: "trash"
        text: SharedTexts.delete_label(Language.language)
        hint: "#"
        onClicked: root.act("trash")
    }
    MenuItem {
        objectName: "row_menu_read"
        width: 252
        height: 34
        icon: MailList.row_menu_all_read ? "mail" : "mail_open"
        text: MailList.row_menu_all_read ? SharedTexts.mark_unread_label(Language.language)
                                         : SharedTexts.mark_read_label(Language.language)
        hint: "U"
        onClicked: root.act("seen")
    }
    MenuItem {
        objectName: "row_menu_mute"
        width: 252
        height: 34
        icon: MailList.row_menu_all_muted ? "bell" : "bell_off"
        text: MailList.row_menu_all_muted ? SharedTexts.unmute_label(Language.language)
                                          : SharedTexts.mute_label(Language.language)
        onClicked: root.act("mute")
    }
    MenuDivider { width: 252 }
    MenuItem {
        objectName: "row_menu_spam"
        width: 252
        height: 34
        icon: "shield_alert"
        text: SharedTexts.report_spam_label(Language.language)
        onClicked: root.act("spam")
    }
    // Made only while the list offers blocking the sender.
    Loader {
        active: MailList.row_menu_can_block
        visible: active
        sourceComponent: BlockSenderMenuEntry { onDismiss: root.dismiss() }
    }
}
