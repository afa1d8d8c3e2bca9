// The page of one e-mail address: the identity card (its sender name or
// address, the way it signs in, and "Identity", which opens the main
// window's address editor), then its signatures, its S/MIME certificates
// and the offline copy of its mailbox. Which address it shows is
// SettingsState.open_address_index; the page keeps no state of its own.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

Item {
    id: root
    objectName: "address_settings_page"

    // Moves whenever the rows change, so that the bindings below read the
    // shown row again.
    property int rows_revision: 0
    readonly property var accounts: AccountsGlobal.accounts
    readonly property var row: {
        rows_revision
        const n = accounts ? accounts.count : 0
        const i = SettingsState.open_address_index
        return i >= 0 && i < n ? accounts.get(i) : null
    }
    readonly property string email: row ? row.email : ""
    readonly property string account_id: row ? row.id : ""
    readonly property string display_name: row ? row.display_name : ""
    readonly property int sign_in_kind: row ? row.sign_in_kind : 0
    readonly property string sign_in_label: SettingsStrings.account_kind_name(sign_in_kind, Language.language)
    readonly property string identity_title: display_name !== "" ? display_name : email
    readonly property string identity_description: display_name !== "" ? email + " \u00b7 " + sign_in_label
                                                                        : sign_in_label

    implicitHeight: column.implicitHeight

    Connections {
        target: root.accounts
        ignoreUnknownSignals: true
        function onDataChanged() { root.rows_revision++ }
        function onModelReset() { root.rows_revision++ }
        function onRowsInserted() { root.rows_revision++ }
        function onRowsRemoved() { root.rows_revision++ }
    }

    ColumnLayout {
        id: column
        width: root.width
        spacing: 24

        ColumnLayout {
            objectName: "identity_section"
            Layout.fillWidth: true
            spacing: 0
            SettingsSection {
                Layout.fillWidth: true
                title: ""
            }
            AddressCard {
                id: identity_card
                objectName: "identity_card"
                Layout.fillWidth: true
                Layout.preferredHeight: Math.max(52, identity_line.height + identity_hint.implicitHeight) + 2
                Item {
                    id: identity_line
                    width: parent.width
                    height: Math.max(52, Math.max(identity_row.implicitHeight, 32) + 16)
                    SettingRow {
                        id: identity_row
                        objectName: "identity_row"
                        x: 16
                        y: 8
                        width: Math.max(0, identity_line.width - 32 - 12 - identity_button.width)
                        height: Math.max(0, identity_line.height - 16)
                        title: root.identity_title
                        description: root.identity_description
                        help: ""
                    }
                    SettingsButton {
                        id: identity_button
                        objectName: "identity_button"
                        x: Math.max(0, identity_line.width - 16 - width)
                        y: 8
                        width: Math.max(40, implicitWidth)
                        text: AddressTexts.identity_button(Language.language)
                        icon: "gear"
                        onClicked: {
                            AccountsGlobal.address_editor_index = SettingsState.open_address_index
                            AccountsGlobal.address_editor_requested = true
                        }
                    }
                }
                DetailsText {
                    id: identity_hint
                    y: identity_line.height
                    width: parent.width
                    text: ""
                    shown: identity_row.help_open
                }
            }
            SettingsGroup {
                Layout.fillWidth: true
                note: ""
            }
        }

        SignaturesSection {
            objectName: "signature_section"
            Layout.fillWidth: true
            Layout.preferredHeight: implicitHeight
            account_id: root.account_id
        }

        EncryptionSection {
            objectName: "encryption_section"
            Layout.fillWidth: true
            Layout.preferredHeight: implicitHeight
        }

        OfflineDownloadSection {
            objectName: "offline_section"
            Layout.fillWidth: true
            Layout.preferredHeight: implicitHeight
            is_pop3: root.sign_in_kind === 3
        }
    }
}
