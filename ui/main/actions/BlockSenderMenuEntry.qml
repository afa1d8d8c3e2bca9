// "Block sender" on the first page of a row's menu, in the danger colour:
// a click closes the menu first, then blocks the sender of the messages
// the menu targets.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

MenuItem {
    id: root
    // Asks the host to close the menu.
    signal dismiss()
    objectName: "row_menu_block"
    width: 252
    height: 34
    icon: "ban"
    danger: true
    text: SharedTexts.block_sender_label(Language.language)
    onClicked: {
        root.dismiss()
        MailList.list_action("block")
    }
}
