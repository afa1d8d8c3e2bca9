// One line per address with the name of its signature; a click opens the
// address's page, where its signatures are edited.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Column {
    id: root
    readonly property var names: SettingsState.signature_labels

    objectName: "signatures_section"

    SettingsSection { width: root.width; title: InboxSettingsTexts.signatures_caption(Language.language) }
    SettingsCard {
        objectName: "signatures_card"
        width: root.width
        line_inset: 0
        Repeater {
            id: rows
            model: AccountsGlobal.accounts
            delegate: MailLinkRow {
                required property var model
                required property int index
                readonly property string signature_name: root.names && index < root.names.count
                    ? root.names.get(index).text : ""
                objectName: "signature_row_" + index
                divider: index > 0
                ends_card: index === rows.count - 1
                title: model.email
                value: signature_name !== "" ? signature_name : InboxSettingsTexts.no_signature(Language.language)
                onClicked: {
                    SettingsState.go_to_settings_page(0, 0)
                    SettingsState.open_address_index = index
                    SettingsState.address_selected(index)
                }
            }
        }
    }
    SettingsGroup { width: root.width }
}
