// The e-mail addresses page: a caption with the number of addresses, a
// card with one row per address (avatar, address, way of signing in,
// connection state) that opens the address's page, and "Add an address",
// which hands over to the main window.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

Item {
    id: root
    objectName: "address_list_page"
    readonly property int count: AccountsGlobal.accounts ? AccountsGlobal.accounts.count : 0
    readonly property bool french: Math.abs(Language.language - 1) >= 1e-6 && Math.abs(Language.language - 2) >= 1e-6
    readonly property bool singular: french ? (count === 0 || count === 1) : count === 1
    readonly property string count_text: count + (singular ? AddressTexts.address_singular(Language.language)
                                                           : AddressTexts.address_plural(Language.language))

    implicitHeight: column.implicitHeight

    ColumnLayout {
        id: column
        width: root.width
        spacing: 12
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            SettingsSection {
                objectName: "address_count_caption"
                Layout.fillWidth: true
                title: root.count_text
            }
            AddressCard {
                id: card
                objectName: "address_card"
                Layout.fillWidth: true
                Layout.preferredHeight: rows.implicitHeight + 2
                Column {
                    id: rows
                    width: parent.width
                    Repeater {
                        model: AccountsGlobal.accounts
                        delegate: AddressListRow {
                            required property int index
                            required property var model
                            objectName: "address_row_" + index
                            width: rows.width
                            avatar_color: model.color
                            initials: model.initials
                            title: model.email
                            description: SettingsStrings.account_kind_name(model.sign_in_kind, Language.language)
                            first: Math.abs(index) < 1e-6
                            last: index === root.count - 1
                            needs_reconnect: model.needs_reconnect
                            connection_status: model.status
                            onClicked: {
                                SettingsState.open_address_index = index
                                SettingsState.address_selected(index)
                            }
                        }
                    }
                }
            }
            SettingsGroup {
                Layout.fillWidth: true
                note: ""
            }
        }
        SettingsButton {
            objectName: "add_address_button"
            Layout.preferredWidth: Math.max(40, Math.min(implicitWidth, column.width))
            Layout.preferredHeight: 32
            text: AddressTexts.add_an_address(Language.language)
            icon: "plus"
            onClicked: {
                SettingsState.window_shown = false
                AccountsGlobal.add_address()
            }
        }
    }
}
