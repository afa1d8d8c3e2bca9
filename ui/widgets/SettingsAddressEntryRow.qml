// The entry of a new address for the maker-service account: a text field
// and an "Address" button, both asking the account to add what was typed.
// The line exists only while no address verification runs; the typed text
// lives in the account global, so it survives the line's removal.
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    readonly property bool present: ServiceAccountGlobal.verify_step === AddressVerifyStep.Entry

    implicitWidth: entry.item ? entry.item.implicitWidth : 0
    implicitHeight: entry.item ? entry.item.implicitHeight : 0

    Loader {
        id: entry
        width: root.width
        active: root.present
        sourceComponent: Item {
            id: line
            objectName: "address_entry_row"
            // The field takes everything beyond the 8 px gap and the
            // button's own width; a narrow row shrinks the button last,
            // down to 40 px.
            readonly property real button_preferred: Math.max(0, button.implicitWidth)
            readonly property real button_width: Math.max(40, Math.min(button_preferred, width - 8))
            height: 36
            implicitWidth: 8 + Math.max(40, button_preferred)
            implicitHeight: 36

            SettingsTextField {
                id: field
                objectName: "address_entry_field"
                x: 0
                y: 0
                width: Math.max(0, line.width - 8 - line.button_width)
                height: 36
                // Built afresh each time the page opens or a verification
                // is given up: the address field takes the keyboard.
                autofocus: true
                text: ServiceAccountGlobal.new_address_input
                placeholder: SettingsStrings.add_address_to_account(Language.language)
                label: SettingsStrings.add_address_to_account(Language.language)
                onEdited: (text) => ServiceAccountGlobal.new_address_input = text
                onAccepted: ServiceAccountGlobal.add_account_address()
            }
            SettingsButton {
                id: button
                objectName: "address_entry_button"
                x: line.width - line.button_width
                y: 0
                width: line.button_width
                // Squeezed to its least width, the label is cut at its edges.
                clip: true
                text: SettingsStrings.add_address_button(Language.language)
                icon: "plus"
                enabled: !ServiceAccountGlobal.address_busy
                onClicked: ServiceAccountGlobal.add_account_address()
            }
        }
    }
}
