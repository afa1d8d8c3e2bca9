// The folder page of the row popup: one row per destination, the special
// folders under their translated names. A click asks to close the popup,
// then moves the targeted messages there.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Column {
    id: root
    signal dismiss()
    width: 252

    Repeater {
        model: MailList.menu_folders
        delegate: MenuItem {
            id: destination_folder_row
            required property int index
            required property var model
            objectName: "menu_folder_entry_" + index
            width: root.width
            text: SharedTexts.folder_display_name(model.row.role, model.row.name, Language.language)
            onClicked: {
                root.dismiss()
                MailList.menu_move_to(index)
            }
        }
    }
}
