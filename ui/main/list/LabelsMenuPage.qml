// The labels page of the list menu: each label with its colour, checked
// when every targeted message carries it, partly when some do. A click
// adds or removes it and leaves the menu open for the next one.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Column {
    id: root
    width: 252
    Repeater {
        model: MailList.menu_labels
        delegate: CheckMenuItem {
            required property int index
            required property var model
            objectName: "menu_label_entry_" + index
            width: 252
            label: model.row.name
            show_dot: true
            dot_color: model.row.color
            check_state: model.row.state
            onActivated: MailList.menu_toggle_label(index)
        }
    }
}
