// One delay: selected while it is the stored one; a choice always keeps
// the copy on the server.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

RadioOption {
    property int choice_index: 0
    property string label: ""
    property int stored_days: 0
    property var edited_row: AccountsTexts.empty_row
    readonly property var choice_days: [0, 7, 30, 90, 365]
    readonly property int days: choice_index >= 0 && choice_index < 5 ? choice_days[choice_index] : stored_days
    readonly property int stored_index: {
        const at = choice_days.indexOf(stored_days)
        return at >= 0 ? at : 5
    }
    x: 16
    height: 30
    text: label
    checked: choice_index === stored_index
    onClicked: Accounts.save_pop3_options(edited_row.id, true, days)
}
