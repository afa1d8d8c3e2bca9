// The reader's More menu, over the window: a 288-px panel under the More
// button showing the action list (page 0) or the folder chooser (page 1).
// A press anywhere outside it or Escape closes it; a row that acts closes
// it through `close_menu` first. The panel holds the keyboard as a menu
// does (MenuScope): closed by Escape or a press outside, it gives the
// keyboard back to the control that opened it; a row that acts leaves it
// to the pane.
import QtQuick
import QtQuick.Window
import Kelvaran.Globals as K
import Kelvaran.Widgets

Item {
    id: root
    objectName: "reader_menu_popup"
    property real menu_x: 0
    property real menu_y: 0
    property int menu_page: 0
    readonly property bool has_first_group: K.Reader.menu_offers_spam || K.Reader.menu_offers_not_spam
                                            || K.Reader.menu_offers_move || K.Reader.menu_offers_similar
    // Whether the menu knows the control the keyboard came from, to give it
    // back once closed; without one the pane hands the keyboard on.
    readonly property bool gives_keyboard_back: layer.came_from !== null
    // Closed by a click outside or Escape.
    signal dismissed()
    // Closed by a row before it acts.
    signal menu_closed()

    function close_menu() { root.menu_closed() }

    // Drawn over the whole window, so that a press anywhere outside the
    // panel (the list, the sidebar) closes the menu; owned by the menu, it
    // goes with it, and it is what holds the keyboard, being outside the
    // menu's own item.
    MenuScope {
        id: layer
        objectName: "reader_menu_keys"
        onEscape_pressed: root.dismissed()
        parent: root.Window.window ? root.Window.window.contentItem : root
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0
        z: 1000
        visible: root.visible
        readonly property point origin: parent === root ? Qt.point(0, 0) : root.mapToItem(parent, 0, 0)

        MouseArea {
            objectName: "reader_menu_backdrop"
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            onPressed: root.dismissed()
        }
        // The panel's shadow, 6 lower.
        K.Shadow {
            objectName: "reader_menu_shadow"
            x: panel.x
            y: panel.y + 6
            width: panel.width
            height: panel.height
            radius: 10
            blur: 14
            color: K.Palette.colors.shadow
        }
        Rectangle {
            id: panel
            objectName: "reader_menu_panel"
            x: layer.origin.x + root.menu_x
            y: layer.origin.y + root.menu_y
            width: 288
            height: 4 + (page_0.item ? page_0.item.height : 0) + (page_1.item ? page_1.item.height : 0) + 4
            radius: 10
            color: K.Palette.colors.surface
            border.width: 1
            border.color: K.Palette.colors.border_subtle
            Accessible.role: Accessible.PopupMenu
            Accessible.name: K.ActionTexts.more_menu_label(K.Language.language)
            MouseArea { anchors.fill: parent }
            Loader {
                id: page_0
                y: 4
                width: 288
                active: Math.abs(root.menu_page - 0) < 1e-6
                sourceComponent: ReaderMoreMenu {
                    has_first_group: root.has_first_group
                    onClose_menu: root.close_menu()
                    onPage_wanted: (page) => root.menu_page = page
                }
            }
            Loader {
                id: page_1
                y: 4
                width: 288
                active: Math.abs(root.menu_page - 1) < 1e-6
                sourceComponent: MoveToFolderPage {
                    onClose_menu: root.close_menu()
                    onPage_wanted: (page) => root.menu_page = page
                }
            }
        }
    }
}
