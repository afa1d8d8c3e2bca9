// The modal card of the inbox-group dialogs over a dimmed backdrop: a
// heading, a scrolling body and an action row, centred and at most the
// given width. A click on the backdrop asks to go back, and so does Escape:
// the card takes the keyboard as it opens (unless a field of it already
// did), and no key typed in it reaches the window behind.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

FocusScope {
    id: root
    property real max_width: 448
    property string title: ""
    property string primary_text: ""
    property bool primary_destructive: false
    property string secondary_text: ""
    default property alias body: body_column.data
    signal backdrop_clicked()
    signal primary_clicked()
    signal secondary_clicked()

    Component.onCompleted: if (!root.activeFocus) root.forceActiveFocus()
    Keys.onPressed: function(event) {
        if (event.key === Qt.Key_Escape || event.text === "\u001b") root.backdrop_clicked()
        // Tab and Shift+Tab move between the fields of the dialog and
        // never out of it; every other key stops here.
        if (event.key === Qt.Key_Tab || event.key === Qt.Key_Backtab) root.tab_within(event.key === Qt.Key_Tab)
        event.accepted = true
    }
    function holds(item) {
        for (let i = item; i; i = i.parent)
            if (i === root) return true
        return false
    }
    // The next field of the window's focus chain after `from` that lies in
    // the dialog, going round the chain; none: the keyboard stays where it is.
    function tab_within(forward, from) {
        if (from === undefined) from = root.Window.activeFocusItem
        let next = from ? from.nextItemInFocusChain(forward) : null
        for (let n = 0; next && next !== from && !root.holds(next) && n < 1000; ++n) next = next.nextItemInFocusChain(forward)
        if (next && next !== from && root.holds(next)) next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
    }
    // A field takes Tab itself and hands the keyboard to the next item of
    // the window's chain, which may lie behind the dialog: the keyboard then
    // comes back in, at the dialog's first field (or its last, going back).
    // A dialog opened above this one keeps what it takes.
    readonly property bool keeps_keyboard: true
    property Item last_inside: null
    function in_another_dialog(item) {
        for (let i = item; i; i = i.parent)
            if (i !== root && i.keeps_keyboard === true) return true
        return false
    }
    function keyboard_moved() {
        const now = root.Window.activeFocusItem
        if (!now) return
        if (root.holds(now)) {
            root.last_inside = now
            return
        }
        const from = root.last_inside
        if (!from || root.in_another_dialog(now)) return
        const forward = from.nextItemInFocusChain(true) === now
        if (!forward && from.nextItemInFocusChain(false) !== now) return
        root.tab_within(forward, now)
    }
    Connections {
        target: root.Window.window
        ignoreUnknownSignals: true
        function onActiveFocusItemChanged() { root.keyboard_moved() }
    }

    readonly property real card_width: Math.min(width - 32, max_width)
    readonly property real natural_height: heading.height + body_column.height + actions.height + 68

    Rectangle {
        objectName: "backdrop"
        anchors.fill: parent
        color: Palette.colors.dialog_backdrop
        MouseArea {
            anchors.fill: parent
            onClicked: root.backdrop_clicked()
        }
    }
    Item {
        id: card
        objectName: "dialog_card"
        width: root.card_width
        height: Math.min(root.height - 32, root.natural_height)
        x: (root.width - width) / 2
        y: (root.height - height) / 2
        Shadow {
            y: 8
            width: parent.width
            height: parent.height
            radius: 14
            blur: 24
            color: Palette.colors.dialog_shadow
        }
        Rectangle {
            anchors.fill: parent
            radius: 14
            color: Palette.colors.surface
        }
        MouseArea { anchors.fill: parent }
        PageHeading {
            id: heading
            x: 20
            y: 20
            width: root.card_width - 40
            title: root.title
        }
        Flickable {
            id: body_scroll
            x: 20
            y: heading.y + heading.height + 14
            width: Math.max(root.card_width - 40, 50)
            height: Math.max(50, card.height - heading.height - actions.height - 68)
            contentHeight: body_column.height
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            Column {
                id: body_column
                width: root.card_width - 50
                spacing: 12
            }
        }
        ThinScrollBar {
            objectName: "dialog_scroll_bar"
            view: body_scroll
            x: body_scroll.x + body_scroll.width - width
        }
        ActionRow {
            id: actions
            x: 20
            y: card.height - 20 - height
            width: root.card_width - 40
            primary_text: root.primary_text
            primary_destructive: root.primary_destructive
            secondary_text: root.secondary_text
            onPrimary_clicked: root.primary_clicked()
            onSecondary_clicked: root.secondary_clicked()
        }
    }
}
