// A dialog's hold on the keyboard, from the moment it opens until it is
// gone. As it opens it takes the keyboard (unless one of its fields already
// did) and remembers which item had it. While it exists, Tab and Shift+Tab
// go round its own controls and never out of it, Escape asks to go back
// (`escape_pressed`), and no other key reaches the window behind. Once it
// is gone the keyboard goes back to the item it came from, when that item
// is still shown and nothing else took the keyboard in the meantime (a
// view opened in the dialog's place keeps what it took). A dialog shown in
// place of the control that opened it (a question where its button stood)
// gives the keyboard to that control as it is made again in the same place.
import QtQuick

FocusScope {
    id: scope
    // Keys other than Tab and Escape stop here; false leaves them to the
    // items behind (a viewer that lets the window's Control keys through).
    property bool holds_keys: true
    // Whether the dialog takes the keyboard as it opens from the item that
    // has it then (null: none); unset, it always does.
    property var takes_keyboard_from: null
    signal escape_pressed()
    // Any other key that no control of the dialog took, before the dialog
    // stops it: a handler that acts on it sets event.accepted.
    signal other_key(var event)

    // Other dialogs see this one by it: a dialog opened above another keeps
    // what it takes, and the one below does not pull the keyboard back.
    readonly property bool keeps_keyboard: true
    property Item last_inside: null
    // Where the keyboard was when the dialog opened, the window it was in
    // and the dialog's ancestors: after the dialog has left the window, the
    // keyboard is found with one of those when nothing else took it.
    property Item came_from: null
    property var window_at_open: null
    property var ancestors_at_open: []
    property bool given_back: false
    // The opener's place, for an opener made again once the dialog is gone:
    // the nearest item that holds both it and the dialog (which outlives
    // them), the child indices down from there, and its name.
    property Item came_from_anchor: null
    property string came_from_path: ""
    property string came_from_name: ""

    function holds(item) {
        for (let i = item; i; i = i.parent)
            if (i === scope) return true
        return false
    }
    // The next control of the window's focus chain after `from` that lies in
    // the dialog, going round the chain; none: the keyboard stays where it is.
    function tab_within(forward, from) {
        if (from === undefined) from = scope.Window.activeFocusItem
        let next = from ? from.nextItemInFocusChain(forward) : null
        for (let n = 0; next && next !== from && !scope.holds(next) && n < 1000; ++n) next = next.nextItemInFocusChain(forward)
        if (next && next !== from && scope.holds(next)) next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
    }
    function in_another_dialog(item) {
        for (let i = item; i; i = i.parent)
            if (i !== scope && i.keeps_keyboard === true) return true
        return false
    }
    // A field takes Tab itself and hands the keyboard to the next item of
    // the window's chain, which may lie behind the dialog: the keyboard then
    // comes back in, at the dialog's first control (or its last, going back).
    function keyboard_moved() {
        const now = scope.Window.activeFocusItem
        if (!now) return
        if (scope.holds(now)) {
            scope.last_inside = now
            return
        }
        const from = scope.last_inside
        if (!from || scope.in_another_dialog(now)) return
        const forward = from.nextItemInFocusChain(true) === now
        if (!forward && from.nextItemInFocusChain(false) !== now) return
        // Once the move that took it out is over: a control's own Tab
        // hands the keyboard on through the focus scopes above it, which
        // would undo a move made from inside that step.
        Qt.callLater(scope.bring_back, forward, now)
    }
    function bring_back(forward, left_to) {
        if (scope.Window.activeFocusItem === left_to) scope.tab_within(forward, left_to)
    }
    Connections {
        target: scope.Window.window
        ignoreUnknownSignals: true
        function onActiveFocusItemChanged() { scope.keyboard_moved() }
    }

    function note_place(item) {
        const chain = []
        let i = item
        for (; i && !scope.holds_ancestor(i); i = i.parent) {
            const p = i.parent
            if (!p) return
            chain.unshift(Array.prototype.indexOf.call(p.children, i))
        }
        if (!i) return
        scope.came_from_anchor = i
        scope.came_from_path = chain.join("/")
        scope.came_from_name = item.objectName
    }
    function holds_ancestor(item) {
        for (let i = scope.parent; i; i = i.parent)
            if (i === item) return true
        return false
    }

    function give_back() {
        if (scope.given_back) return
        scope.given_back = true
        const win = scope.window_at_open
        const to = scope.came_from
        if (!win) return
        if (to && to.visible && to.enabled) {
            const held = win.activeFocusItem
            const left_with_dialog = !held || held === win.contentItem || scope.holds(held)
                || scope.ancestors_at_open.indexOf(held) >= 0
            if (!left_with_dialog) return
            to.forceActiveFocus()
            const to_window = to.Window.window
            if (to_window && to_window !== win) to_window.requestActivate()
            return
        }
        // The opener went with the dialog or is hidden while it shows: it
        // is looked for in its place once the bindings that swap them back
        // have run. Only plain values are kept: the dialog is gone by then.
        const anchor = scope.came_from_anchor
        const path = scope.came_from_path.split("/").filter(function(k) { return k !== "" }).map(Number)
        const name = scope.came_from_name
        if (!anchor || name === "") return
        Qt.callLater(function() {
            // The keyboard was left with the dialog: it is nowhere, or on
            // an item above the opener's place, or on a container of it
            // that no Tab reaches; a control that took it keeps it.
            const held = win.activeFocusItem
            let left = !held || held === win.contentItem || held.activeFocusOnTab !== true
            for (let i = anchor; i && !left; i = i.parent) left = i === held
            if (!left) return
            let item = anchor
            for (let k = 0; item && k < path.length; ++k) {
                const kids = item.children
                item = path[k] < kids.length ? kids[path[k]] : null
            }
            if (item && item.objectName === name && item.visible && item.enabled) item.forceActiveFocus()
        })
    }

    // Where the keyboard is, read once as the dialog's bindings first take
    // their values: before a field of the dialog takes the keyboard as it
    // completes (an address field that asks for it at once).
    readonly property var opening: ({read: false, window: null, held: null})
    readonly property bool opening_read: {
        const win = scope.Window.window
        if (!scope.opening.read && win) {
            scope.opening.read = true
            scope.opening.window = win
            scope.opening.held = win.activeFocusItem
        }
        return !!win
    }
    Component.onCompleted: {
        const win = scope.opening.window || scope.Window.window
        scope.window_at_open = win
        const held = scope.opening.read ? scope.opening.held : (win ? win.activeFocusItem : null)
        scope.opening.held = null
        if (held && win && held !== win.contentItem && !scope.holds(held)) {
            scope.came_from = held
            scope.note_place(held)
        }
        const chain = []
        for (let i = scope.parent; i; i = i.parent) chain.push(i)
        scope.ancestors_at_open = chain
        if (!scope.activeFocus && (!scope.takes_keyboard_from || scope.takes_keyboard_from(scope.came_from)))
            scope.forceActiveFocus()
    }
    // A Loader takes its item out of the window and hides it before it is
    // destroyed; the window then has the keyboard at one of the dialog's
    // ancestors.
    onVisibleChanged: if (!visible && !scope.parent) scope.give_back()
    Component.onDestruction: scope.give_back()

    Keys.onPressed: function(event) {
        if (event.key === Qt.Key_Escape || event.text === "\u001b") {
            event.accepted = true
            scope.escape_pressed()
            return
        }
        if (event.key === Qt.Key_Tab || event.key === Qt.Key_Backtab) {
            event.accepted = true
            scope.tab_within(event.key === Qt.Key_Tab)
            return
        }
        event.accepted = false
        scope.other_key(event)
        if (!event.accepted) event.accepted = scope.holds_keys
    }
}
