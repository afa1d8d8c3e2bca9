// The list's floating menu over the main window: the menu card at the
// place the pane gives, kept inside the window 8 px from its right and
// bottom edges, 252 px wide and as tall as the card. A press outside the
// card or Escape asks for it to close, as the card's pages do. It holds
// the keyboard as a menu does: the arrow keys go from row to row, Return
// presses one, and once it is gone the keyboard is back where it was.
import QtQuick
import Kelvaran.Widgets

MenuScope {
    id: root
    objectName: "list_menu_window"
    // The menu's place inside this layer.
    property real menu_x: 0
    property real menu_y: 0
    // The page the card shows; the card's own turns come back through it.
    property int page: 0
    signal close()

    onEscape_pressed: root.close()

    MouseArea {
        objectName: "list_menu_backdrop"
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onPressed: root.close()
    }
    Item {
        id: menu_area
        x: Math.max(0, Math.min(root.menu_x, root.width - width - 8))
        y: Math.max(0, Math.min(root.menu_y, root.height - height - 8))
        width: 252
        height: Math.max(0, card.implicitHeight)
        ListMenuPopup {
            id: card
            x: 0
            y: (menu_area.height - height) / 2
            height: Math.max(0, implicitHeight)
            page: root.page
            onPageChanged: root.page = page
            onClose: root.close()
        }
    }
}
