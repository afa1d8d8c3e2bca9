// The drop-down of the sending identities in the sender row. The choice is
// written into the Composer global before the application hears of it.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

DropdownSelect {
    id: root
    objectName: "sender_picker"
    // The identities as shown, in the application's order.
    property var identities: []
    // The identity shown is read from the field's text; the field itself
    // carries no label of its own.
    Accessible.name: ""
    options: identities
    current_index: Composer.selected_identity
    onSelected: function(index) {
        Composer.selected_identity = index
        // The choice wrote the index over the binding: the picker follows
        // the application again.
        current_index = Qt.binding(function() { return Composer.selected_identity })
        Composer.identity_chosen(index)
    }
}
