// The panel of a message row's menu: its first page and the category page
// here, the other pages (labels, destination folder) shown by the list
// pane. 252 px wide, as tall as its page plus 4 px above and below; a click
// outside or Escape closes it.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    id: root
    objectName: "row_actions_popup"
    // The place of the panel inside this layer.
    property real panel_x: 0
    property real panel_y: 0
    // 0 the actions, 1 the categories.
    property int pane: 0
    // Asks the host to close the popup; the action rows send it before
    // their action.
    signal dismiss()
    signal page_wanted(int pane)

    Keys.onEscapePressed: root.dismiss()
    Component.onCompleted: forceActiveFocus()

    MouseArea {
        objectName: "row_actions_backdrop"
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onPressed: root.dismiss()
    }
    Shadow {
        x: panel.x
        y: panel.y + 6
        width: panel.width
        height: panel.height
        radius: 10
        blur: 14
        color: Palette.colors.shadow
    }
    Rectangle {
        id: panel
        objectName: "row_actions_panel"
        // Kept inside the window, 8 px from its right and bottom edges.
        x: Math.max(0, Math.min(root.panel_x, root.width - width - 8))
        y: Math.max(0, Math.min(root.panel_y, root.height - height - 8))
        width: 252
        height: (root.pane === 0 ? menu.height : root.pane === 1 ? categories.height : 0) + 8
        radius: 10
        color: Palette.colors.surface
        border.width: 1
        border.color: Palette.colors.border_subtle
        Accessible.role: Accessible.PopupMenu
        MouseArea { anchors.fill: parent }
        RowActionsMenu {
            id: menu
            y: 4
            visible: root.pane === 0
            onDismiss: root.dismiss()
            onPage_wanted: function(pane) {
                if (pane === 1) root.pane = 1
                else root.page_wanted(pane)
            }
        }
        Loader {
            id: categories
            y: 4
            active: root.pane === 1
            height: item ? item.implicitHeight : 0
            sourceComponent: RowContextMenu {
                objectName: "category_move_pane"
                onDismiss: root.dismiss()
            }
        }
    }
}
