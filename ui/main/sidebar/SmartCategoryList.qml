// The smart categories under the inbox row, one row each, aligned with the
// inbox entry itself (no indent).
import Kelvaran.Globals
import QtQuick

Column {
    id: root
    property int folder_index: -1
    property int selected_folder_index: -1

    function category_icon(id) {
        return id === "newsletters" ? "newspaper" : id === "promotions" ? "megaphone"
             : id === "notifications" ? "bell" : "inbox"
    }

    // One category under the inbox: its icon, name and count; a click opens it.
    component SmartCategoryRow: SidebarItem {
        required property var row
        required property int index
        readonly property var category: row
        objectName: "category_row_" + index
        width: root.width
        icon: root.category_icon(category.id)
        label: SharedTexts.smart_category_label(category.id, Language.language)
        count: category.count
        selected: root.folder_index === root.selected_folder_index
                  && MailList.selected_category === category.id
        onClicked: MailList.category_selected(category.id)
    }

    height: 37 * rows.count

    Repeater {
        id: rows
        model: MailList.category_rows
        delegate: SmartCategoryRow {}
    }
}
