// A popup menu's hold on the keyboard: a dialog's hold (ModalScope) whose
// rows are also walked by the arrow keys. As the menu opens, and again when
// it turns to another page, its first row takes the keyboard; Down and Up
// go to the next and previous row, round the menu, Home and End to the
// first and last; the row that has the keyboard is pressed by Return or
// Space (MenuItem, CheckMenuItem). Escape asks to close the menu alone
// (`escape_pressed`), and once it is gone the keyboard goes back to the
// control that opened it.
import QtQuick

ModalScope {
    id: menu

    // The keyboard is on the menu but on none of its rows: as it opens,
    // or once the row that had it went with the page it stood on.
    function on_no_row() {
        const held = menu.Window.activeFocusItem
        return !!held && menu.holds(held) && held.activeFocusOnTab !== true
    }
    // The menu's own chain of rows, from the menu itself: the first row
    // after it, or going back round the window, its last.
    function first_row() { menu.tab_within(true, menu) }
    function last_row() { menu.tab_within(false, menu) }
    // A menu drawn over the whole window is moved to the window's own item
    // once its window is known, and a move into another focus scope leaves
    // the keyboard where that scope had it: the menu takes it back there.
    function take_keyboard() {
        if (!menu.Window.window) return
        const held = menu.Window.activeFocusItem
        if (menu.visible && !(held && menu.holds(held))) menu.forceActiveFocus()
        if (menu.on_no_row()) menu.first_row()
    }
    Component.onCompleted: Qt.callLater(menu.take_keyboard)
    onParentChanged: if (menu.parent) Qt.callLater(menu.take_keyboard)
    Connections {
        target: menu.Window.window
        ignoreUnknownSignals: true
        function onActiveFocusItemChanged() {
            if (menu.on_no_row()) Qt.callLater(function() { if (menu.on_no_row()) menu.first_row() })
        }
    }

    onOther_key: function(event) {
        if (event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier)) return
        if (event.key === Qt.Key_Down) {
            if (menu.on_no_row()) menu.first_row()
            else menu.tab_within(true)
        } else if (event.key === Qt.Key_Up) {
            if (menu.on_no_row()) menu.last_row()
            else menu.tab_within(false)
        } else if (event.key === Qt.Key_Home) {
            menu.first_row()
        } else if (event.key === Qt.Key_End) {
            menu.last_row()
        } else {
            return
        }
        event.accepted = true
    }
}
