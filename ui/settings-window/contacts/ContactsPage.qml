// The contacts page: the address book filled from the mail history, the
// contact servers (added, synchronised, removed) with the form that adds
// one, and the known contacts with their search and the first 50 matches.
// The page asks; the application publishes what it shows.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Column {
    id: root
    property string pending_removal: ""
    readonly property double language: Language.language
    readonly property int server_count: SettingsState.contact_servers ? SettingsState.contact_servers.count : 0
    readonly property int total: SettingsState.contact_match_count
    readonly property int row_count: SettingsState.contact_matches ? SettingsState.contact_matches.count : 0

    objectName: "contacts_page"
    spacing: 24

    Column {
        width: root.width
        SettingsSection {
            width: parent.width
            title: GeneralSettingsTexts.address_book_caption(root.language)
        }
        SettingsCard {
            objectName: "address_book_card"
            width: parent.width
            clip: true
            line_inset: 0
            HelpRow {
                objectName: "history_row"
                first: true
                title: SettingsStrings.reread_history(root.language)
                description: GeneralSettingsTexts.address_book_fills(root.language)
                help: GeneralSettingsTexts.address_book_suggests(root.language)
                trailing_width: 32
                SquareIconButton {
                    objectName: "history_reread"
                    size: 32
                    icon_size: 16
                    icon_color: Palette.colors.text_secondary
                    faded_when_disabled: true
                    icon: "refresh"
                    label: SettingsStrings.reread_history(root.language)
                    enabled: !SettingsState.contacts_busy
                    onClicked: SettingsState.address_book_action()
                }
            }
        }
        SettingsGroup { width: parent.width }
    }

    Column {
        width: root.width
        SettingsSection {
            width: parent.width
            title: GeneralSettingsTexts.contact_servers_caption(root.language)
        }
        SettingsCard {
            objectName: "servers_card"
            width: parent.width
            clip: true
            line_inset: 0
            Repeater {
                model: SettingsState.contact_servers
                delegate: ContactServerRow { page: root }
            }
            // Exists only while a server is saved.
            Loader {
                width: parent.width
                active: root.server_count > 0
                visible: active
                sourceComponent: HelpRow {
                    objectName: "servers_sync_row"
                    title: SettingsStrings.sync_contacts(root.language)
                    trailing_width: 32
                    SquareIconButton {
                        objectName: "servers_sync"
                        size: 32
                        icon_size: 16
                        icon_color: Palette.colors.text_secondary
                        faded_when_disabled: true
                        icon: "refresh"
                        label: SettingsStrings.sync_contacts(root.language)
                        enabled: !SettingsState.contacts_busy
                        onClicked: SettingsState.sync_contacts()
                    }
                }
            }
            HelpRow {
                objectName: "add_server_row"
                first: root.server_count === 0
                title: SettingsStrings.add_server(root.language)
                description: SettingsStrings.contact_servers_hint(root.language)
                help: GeneralSettingsTexts.supported_servers(root.language)
                trailing_width: SettingsState.contact_server_form_open ? 0 : 32
                // Made only while the form is closed; the form takes its turn.
                Loader {
                    active: !SettingsState.contact_server_form_open
                    visible: active
                    sourceComponent: SquareIconButton {
                        objectName: "add_server_button"
                        size: 32
                        icon_size: 16
                        icon_color: Palette.colors.text_secondary
                        faded_when_disabled: true
                        icon: "plus"
                        label: GeneralSettingsTexts.add_server_plus(root.language)
                        onClicked: SettingsState.contact_server_form_open = true
                    }
                }
            }
            Loader {
                objectName: "server_form_slot"
                width: parent.width
                active: SettingsState.contact_server_form_open
                visible: active
                sourceComponent: ContactServerForm {}
            }
        }
        SettingsGroup { width: parent.width }
    }

    Column {
        width: root.width
        SettingsSection {
            width: parent.width
            title: SettingsStrings.contacts_title(root.language) + (root.total >= 0 ? " (" + root.total + ")" : "")
        }
        SettingsCard {
            objectName: "contacts_card"
            width: parent.width
            clip: true
            line_inset: 0
            Item {
                width: parent.width
                height: 58
                SettingsTextField {
                    objectName: "contact_search_field"
                    x: 12
                    y: 12
                    width: parent.width - 24
                    label: GeneralSettingsTexts.contact_search_label(root.language)
                    placeholder: GeneralSettingsTexts.contact_search_placeholder(root.language)
                    onEdited: (text) => SettingsState.contact_search_changed(text)
                }
            }
            SettingsMutedText {
                objectName: "contacts_status"
                width: parent.width
                visible: text !== ""
                height: visible ? implicitHeight : 0
                text: root.total < 0 ? GeneralSettingsTexts.contacts_loading(root.language)
                      : root.total === 0 ? GeneralSettingsTexts.no_contacts(root.language)
                      : root.row_count === 0 ? GeneralSettingsTexts.no_contact_match(root.language)
                      : SettingsState.contact_match_limit > 0
                        ? GeneralSettingsTexts.more_contacts(root.language).arg(SettingsState.contact_match_limit) : ""
            }
            Repeater {
                model: SettingsState.contact_matches
                delegate: AddressBookRow {}
            }
        }
        SettingsGroup { width: parent.width }
    }
}
