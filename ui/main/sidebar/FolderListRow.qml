// One folder of the selected account: icon by its role, translated name for
// the special folders, unread number, indent by depth; the inbox carries the
// smart categories while they are shown.
import Kelvaran.Globals
import QtQuick

Column {
    id: root
    property var folder: null
    required property int index
    property int selected_folder_index: -1
    signal folder_selected(int index)

    readonly property string role: folder ? folder.kind : ""
    readonly property bool categories_shown: role === "inbox" && MailList.smart_categories_shown

    height: 37 + category_slot.height

    function role_icon(r) {
        return r === "inbox" ? "inbox" : r === "sent" ? "send" : r === "drafts" ? "file_text"
             : r === "trash" ? "trash" : r === "archive" ? "archive" : r === "spam" ? "ban" : "folder"
    }

    SidebarItem {
        objectName: "folder_item"
        width: root.width
        icon: root.role_icon(root.role)
        label: !root.folder ? ""
               : root.role === "other" ? root.folder.label
               : SharedTexts.folder_display_name(root.role, root.folder.display_name, Language.language)
        count: root.folder ? root.folder.unread : 0
        indent: root.folder ? root.folder.depth * 18 : 0
        selected: root.index === root.selected_folder_index
                  && !(root.categories_shown && MailList.selected_category !== "")
        onClicked: {
            MailList.selected_category = ""
            root.folder_selected(root.index)
        }
    }
    Loader {
        id: category_slot
        objectName: "category_slot"
        active: root.categories_shown
        width: root.width
        height: item ? item.height : 0
        sourceComponent: SmartCategoryList {
            width: root.width
            folder_index: root.index
            selected_folder_index: root.selected_folder_index
        }
    }
}
