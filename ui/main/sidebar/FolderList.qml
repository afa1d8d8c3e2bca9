// The folders of the shown mailbox, one row each in the order given; the
// open folder's row is highlighted, and a click is reported by its index.
import QtQuick

Repeater {
    id: root
    property real row_width: 0
    property int selected_folder_index: -1
    signal folder_selected(int index)

    delegate: FolderListRow {
        required property var row
        objectName: "folder_row_" + index
        width: root.row_width
        folder: row
        selected_folder_index: root.selected_folder_index
        onFolder_selected: (i) => root.folder_selected(i)
    }
}
