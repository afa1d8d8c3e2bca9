// The category page of a row's menu: the four inbox categories, the
// message's own checked, and, when its sender is known, a choice that
// extends the move to every message from that sender. Choosing a category
// closes the menu and sends it.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Column {
    id: category_pane_layout
    signal dismiss()
    width: 252
    spacing: 0

    readonly property var ids: ["primary", "newsletters", "promotions", "notifications"]
    readonly property bool english: Math.abs(Language.language - 1) < 1e-6
    readonly property bool german: Math.abs(Language.language - 2) < 1e-6
    // A category's icon; any other id is the primary inbox's tray.
    function category_row_icon(id) {
        return id === "newsletters" ? "newspaper" : id === "promotions" ? "megaphone"
             : id === "notifications" ? "bell" : "inbox"
    }
    function category_row_label(id) {
        const name = SharedTexts.smart_category_label(id, Language.language)
        if (english) return "Move to \u201C" + name + "\u201D"
        if (german) return "In \u201E" + name + "\u201C verschieben"
        return "Ranger dans \u00AB " + name + " \u00BB"
    }

    Repeater {
        model: 4
        delegate: CheckMenuItem {
            required property int index
            objectName: "category_row_" + index
            width: 252
            icon: category_pane_layout.category_row_icon(category_pane_layout.ids[index])
            label: category_pane_layout.category_row_label(category_pane_layout.ids[index])
            check_state: MailList.category_index === index ? 2 : 0
            onActivated: {
                category_pane_layout.dismiss()
                MailList.move_to_category(category_pane_layout.ids[index])
            }
        }
    }
    // The divider and the sender option are made only while the menu's
    // messages share one sender.
    Loader {
        active: MailList.category_sender !== ""
        visible: active
        sourceComponent: Column {
            width: 252
            Rectangle {
                width: 252
                height: 1
                color: Palette.colors.border_subtle
            }
            CheckMenuItem {
                objectName: "category_for_sender"
                width: 252
                height: 40
                label: category_pane_layout.english ? "For all emails from " + MailList.category_sender
                     : category_pane_layout.german ? "Für alle E-Mails von " + MailList.category_sender
                     : "Pour tous les mails de " + MailList.category_sender
                check_state: MailList.category_for_sender ? 2 : 0
                onActivated: MailList.category_for_sender = !MailList.category_for_sender
            }
        }
    }
}
