// The card of the list's menu: one page at a time, the one `page` names:
// 0 a row's actions, 1 its categories, 2 the labels, 3 the destination
// folders, 4 the label filter. 252 px wide and as tall as its page plus 4 px
// above and below it (8 px with no page). The pages ask for the menu to
// close through `close`; a page that leads to another changes `page`.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    id: root
    objectName: "list_menu_card"
    property int page: 0
    signal close()

    implicitWidth: 252
    implicitHeight: (page_slot.item ? page_slot.item.height : 0) + 8
    width: 252
    height: implicitHeight

    // The list pages show up to 320 px of their 34 px rows, keeping 8 px
    // free under the last one, then scroll; the bar shows only then.
    component ScrollPage: Item {
        id: scroll_page
        property int entries: 0
        property Component list: null
        width: 252
        height: Math.min(entries * 34 + 8, 320)
        Flickable {
            id: scroll_view
            objectName: "list_menu_page"
            width: 252
            height: scroll_page.height
            clip: true
            contentHeight: Math.max(height, list_slot.height)
            boundsBehavior: Flickable.StopAtBounds
            Loader {
                id: list_slot
                width: 252
                sourceComponent: scroll_page.list
            }
        }
        ThinScrollBar {
            objectName: "list_menu_scroll_bar"
            view: scroll_view
            x: 252 - 10
        }
    }

    Shadow {
        y: 6
        width: root.width
        height: root.height
        radius: 10
        blur: 14
        color: Palette.colors.shadow
    }
    Rectangle {
        anchors.fill: parent
        radius: 10
        color: Palette.colors.surface
        border.width: 1
        border.color: Palette.colors.border_subtle
        Accessible.role: Accessible.PopupMenu
        // A press on the card is not a press outside the menu.
        MouseArea { anchors.fill: parent }
    }
    Loader {
        id: page_slot
        y: 4
        width: 252
        sourceComponent: root.page === 0 ? row_page : root.page === 1 ? category_page
                       : root.page === 2 ? labels_page : root.page === 3 ? move_page
                       : root.page === 4 ? filter_page : null
    }

    Component {
        id: row_page
        RowActionsMenu {
            onDismiss: root.close()
            // The labels and folder pages show what the list prepares for
            // the messages the menu is about.
            onPage_wanted: function(page) {
                if (page === 2 || page === 3) MailList.prepare_list_menu()
                root.page = page
            }
        }
    }
    Component {
        id: category_page
        RowContextMenu {
            objectName: "category_move_pane"
            onDismiss: root.close()
        }
    }
    // Without any label the labels page says so on a row of its own.
    Component {
        id: labels_page
        ScrollPage {
            entries: Math.max(1, MailList.menu_labels ? MailList.menu_labels.count : 0)
            list: LabelPane {}
        }
    }
    Component {
        id: move_page
        ScrollPage {
            entries: MailList.menu_folders ? MailList.menu_folders.count : 0
            list: DestinationFolderPane { onDismiss: root.close() }
        }
    }
    Component {
        id: filter_page
        ScrollPage {
            entries: 1 + (MailList.labels ? MailList.labels.count : 0)
            list: LabelFilterPane { onDismiss: root.close() }
        }
    }
}
