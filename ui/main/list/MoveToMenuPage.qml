// The move page of the list menu: the folders the targeted messages can go
// to, special folders under their translated name. A choice closes the
// menu first, then moves them.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Column {
    id: root
    // Asks the host to close the menu.
    signal close()
    width: 252
    Repeater {
        model: MailList.menu_folders
        delegate: MenuItem {
            required property int index
            required property var model
            objectName: "menu_folder_entry_" + index
            width: 252
            text: SharedTexts.folder_display_name(model.row.role, model.row.name, Language.language)
            onClicked: {
                root.close()
                MailList.menu_move_to(index)
            }
        }
    }
}
