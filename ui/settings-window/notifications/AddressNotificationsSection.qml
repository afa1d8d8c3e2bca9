// The per-address section of the notifications page: its caption, then a
// card with one switch line per address, in the account list's order.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Column {
    id: root
    property string title: GeneralSettingsTexts.per_address_caption(Language.language)

    objectName: "address_notifications_section"
    spacing: 0

    SettingsSection {
        width: root.width
        title: root.title
    }
    SettingsCard {
        objectName: "address_notifications_card"
        width: root.width
        clip: true
        line_inset: 0
        Repeater {
            model: SettingsState.notify_off
            delegate: AddressNotifyRow {}
        }
    }
}
