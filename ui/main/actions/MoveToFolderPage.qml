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

    MenuItem {
        objectName: "move_back"
        width: 288
        icon: "arrow_left"
        text: K.ActionTexts.move_to_text(root.lang)
        onClicked: root.page_wanted(0)
    }
    MenuDivider { width: 288 }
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
                delegate: MenuItem {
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
            }
        }
        // The thumb, while the folders do not fit.
        Rectangle {
            readonly property bool needed: scroll.contentHeight > scroll.height
            visible: needed
            parent: scroll
            x: scroll.width - 8
            y: needed ? scroll.visibleArea.yPosition * scroll.height : 0
            width: 6
            height: needed ? scroll.visibleArea.heightRatio * scroll.height : 0
            radius: 3
            color: K.Palette.colors.border_strong
        }
    }
}
