// Page 1 of the reader's More menu: a back row, then the folders the open
// message can go to, min(34 n + 8, 320) px high and scrolling beyond.
// Choosing a folder closes the menu, then asks for the move by its row.
import QtQuick
import Kelvaran.Globals as K
import Kelvaran.Widgets

Column {
    id: root
    objectName: "move_to_folder_page"
    readonly property int lang: K.Language.language
    readonly property int folder_count: K.Reader.move_folders ? K.Reader.move_folders.count : 0
    signal close_menu()
    signal page_wanted(int page)
    width: 288

    // One destination folder, under its translated name for a special one.
    component MoveFolderRow: MenuItem {
        required property int index
        required property var row
        objectName: "move_folder_" + index
        width: 288
        text: row.role === "" || row.role === "other"
              ? row.name : K.SharedTexts.folder_display_name(row.role, row.name, root.lang)
        onClicked: {
            root.close_menu()
            K.Reader.move_to_folder(index)
        }
    }

    MenuItem {
        objectName: "move_back"
        width: 288
        icon: "arrow_left"
        text: K.ActionTexts.move_to_text(root.lang)
        onClicked: root.page_wanted(0)
    }
    MenuDivider { width: 288 }
    // The folders scroll beyond nine rows; the bar beside them can be
    // dragged like any scroll bar.
    Item {
        width: 288
        height: scroll.height
        Flickable {
            id: scroll
            objectName: "move_folder_list"
            width: 288
            height: Math.min(34 * root.folder_count + 8, 320)
            clip: true
            contentWidth: 288
            contentHeight: folders.height
            boundsBehavior: Flickable.StopAtBounds
            Column {
                id: folders
                width: 288
                Repeater {
                    model: K.Reader.move_folders
                    delegate: MoveFolderRow {}
                }
            }
        }
        ThinScrollBar {
            objectName: "move_folder_scroll_bar"
            view: scroll
            x: scroll.width - 8
        }
    }
}
