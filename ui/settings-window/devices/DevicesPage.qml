// The devices page of the settings window: this computer's settings
// synchronisation, linking a further device, setting this one up from
// another, moving the account key, the web version's browser session and
// the account key's state. Everything it shows comes from DevicesGlobal,
// WebSessionGlobal and AccountSessionGlobal; every action is one of their
// callbacks.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

Item {
    id: root
    objectName: "devices_page"
    readonly property int account_status: AccountSessionGlobal.account_area_page
    readonly property int key_state: AccountSessionGlobal.key_state
    readonly property bool signed_in: account_status === AccountAreaPage.SignedIn

    implicitHeight: column.implicitHeight

    // Where the user signs in to the maker account, as a path of page titles.
    function service_path(l) {
        return SettingsStrings.settings_title(l) + " \u203a " + SettingsStrings.nav_service(l)
    }

    // A later sign-in, or a change of the account key, asks for the
    // devices status again; the values present at creation do not, even
    // when the bindings settle while the page is being built: the values
    // last seen are taken once the page is complete.
    property int seen_account_status: -1
    property int seen_key_state: -1
    Component.onCompleted: {
        seen_account_status = account_status
        seen_key_state = key_state
    }
    onAccount_statusChanged: {
        if (seen_account_status < 0 || account_status === seen_account_status) return
        seen_account_status = account_status
        DevicesGlobal.load_sync_status()
    }
    onKey_stateChanged: {
        if (seen_key_state < 0 || key_state === seen_key_state) return
        seen_key_state = key_state
        DevicesGlobal.load_sync_status()
    }

    component Card: Rectangle {
        default property alias rows: content.data
        Layout.fillWidth: true
        Layout.preferredHeight: content.implicitHeight + 2
        radius: 12
        color: Palette.colors.surface
        border.width: 1
        border.color: Palette.colors.border_subtle
        clip: true
        // The rows span the card's whole width from 1 px below its top;
        // what they paint is cut at the inner edge of the border.
        Item {
            x: 1
            y: 1
            width: Math.max(0, parent.width - 2)
            height: Math.max(0, parent.height - 2)
            clip: true
            ColumnLayout {
                id: content
                objectName: "card_content"
                x: -1
                width: parent.parent.width
                spacing: 0
            }
        }
    }
    component Divider: Rectangle {
        Layout.fillWidth: true
        Layout.preferredHeight: 1
        color: Palette.colors.border_subtle
        Accessible.ignored: true
    }
    // A line under a card's rows, present only while its condition holds:
    // a muted paragraph with 12 px above and below it.
    component Note: Loader {
        id: note
        property string text: ""
        property color color: Palette.colors.text_secondary
        property bool shown: false
        active: shown
        visible: active
        Layout.fillWidth: true
        Layout.preferredHeight: item ? item.implicitHeight : 0
        sourceComponent: SettingsMutedText {
            text: note.text
            color: note.color
        }
    }
    // A block of a card that exists only while its condition holds.
    component Block: Loader {
        visible: active
        Layout.fillWidth: true
        Layout.preferredHeight: item ? item.implicitHeight : 0
    }

    function last_sync_text() {
        if (!DevicesGlobal.sync_status_loaded) return ""
        const l = Language.language
        let part
        switch (DevicesGlobal.last_sync_unit) {
        case AgeUnit.JustNow: part = DevicesTexts.last_sync_now(l); break
        case AgeUnit.Minutes: part = DevicesTexts.minutes_ago(l).arg(DevicesGlobal.last_sync_minutes); break
        case AgeUnit.Longer: part = DevicesGlobal.last_sync_date; break
        default: part = DevicesTexts.last_sync_never(l)
        }
        return DevicesTexts.last_sync_prefix(l) + part
    }
    function key_status_text() {
        const l = Language.language
        // A key that exists wins over a publication still under way.
        if (!root.signed_in) return SettingsStrings.not_created_yet(l)
        if (root.key_state === AccountKeyPresence.Here) return DevicesTexts.key_ready(l)
        if (root.key_state === AccountKeyPresence.Elsewhere) return DevicesTexts.key_elsewhere(l)
        if (AccountSessionGlobal.key_publishing) return DevicesTexts.key_publishing(l)
        if (!AccountSessionGlobal.has_verified_address) return DevicesTexts.key_verify_address_first(l)
        return SettingsStrings.not_created_yet(l)
    }

    ColumnLayout {
        id: column
        width: root.width
        spacing: 24

        Loader {
            objectName: "devices_sign_in_slot"
            active: root.account_status !== AccountAreaPage.SignedIn
            visible: active
            Layout.fillWidth: true
            // The card is 64 high whatever its content, and never narrower
            // than its chip with the paddings and the gap beside it.
            Layout.minimumHeight: item ? item.implicitHeight : 0
            Layout.maximumHeight: item ? item.implicitHeight : 0
            Layout.preferredHeight: item ? item.implicitHeight : 0
            Layout.minimumWidth: item ? item.minimum_width : 0
            sourceComponent: DevicesSignInCard {}
        }

        // This device: the last synchronisation, Sync now, the switch.
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            SettingsSection { Layout.fillWidth: true; title: DevicesTexts.section_this_device(Language.language) }
            Card {
                objectName: "this_device_card"
                Item {
                    Layout.fillWidth: true
                    Layout.preferredHeight: Math.max(52, computer.implicitHeight + 16)
                    SettingRow {
                        id: computer
                        objectName: "computer_row"
                        x: 16
                        y: 8
                        width: parent.width - 32 - 12 - 32
                        height: parent.height - 16
                        title: DevicesTexts.computer_title(Language.language)
                        description: root.last_sync_text()
                    }
                    SquareIconButton {
                        objectName: "sync_now_button"
                        size: 32
                        icon_size: 16
                        icon_color: Palette.colors.text_secondary
                        faded_when_disabled: true
                        x: parent.width - 16 - 32
                        y: 8
                        icon: DevicesGlobal.sync_running ? "spinner" : "refresh"
                        label: DevicesTexts.sync_now_label(Language.language)
                        enabled: !DevicesGlobal.sync_running && DevicesGlobal.sync_enabled
                        opacity: enabled ? 1 : 0.5
                        onClicked: DevicesGlobal.sync_now()
                    }
                }
                // The settings-sync row: a placeholder stands in its trailing
                // slot until the status is known, then the switch.
                Item {
                    id: sync_row
                    objectName: "sync_switch_row"
                    readonly property string title: SettingsStrings.sync_settings(Language.language)
                    readonly property string description: DevicesGlobal.sync_unavailable_reason === "" ? ""
                                                          : DevicesTexts.unavailable_prefix(Language.language)
                                                            + DevicesGlobal.sync_unavailable_reason
                    readonly property string help: DevicesTexts.sync_help(Language.language)
                    Layout.fillWidth: true
                    Layout.preferredHeight: 1 + sync_line.height + sync_hint.implicitHeight
                    Rectangle {
                        width: sync_row.width
                        height: 1
                        color: Palette.colors.border_subtle
                        Accessible.ignored: true
                    }
                    Item {
                        id: sync_line
                        y: 1
                        width: sync_row.width
                        height: Math.max(52, sync_setting.implicitHeight + 16, 28 + 16)
                        SettingRow {
                            id: sync_setting
                            x: 16
                            y: 8
                            width: Math.max(0, sync_row.width - 32 - 12 - 44)
                            height: sync_line.height - 16
                            title: sync_row.title
                            description: sync_row.description
                            help: sync_row.help
                        }
                        // The trailing slot keeps its content at its right end.
                        Loader {
                            objectName: "sync_switch_slot"
                            x: sync_row.width - 16 - width
                            y: 8
                            sourceComponent: DevicesGlobal.sync_status_loaded ? sync_switch : sync_spinner
                        }
                        Component {
                            id: sync_switch
                            SettingsSyncSwitch {}
                        }
                        Component {
                            id: sync_spinner
                            SyncStatusSpinner {}
                        }
                    }
                    DetailsText {
                        id: sync_hint
                        y: sync_line.y + sync_line.height
                        width: sync_row.width
                        text: sync_row.help
                        shown: sync_setting.help_open && sync_row.help !== ""
                    }
                }
                SyncLastErrorNote {}
                SyncUpToDateNote {}
                SyncCountsNote {}
                SyncErrorNote {}
            }
        }

        // Link a device: add one, set this one up from another, the key.
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            SettingsSection { Layout.fillWidth: true; title: DevicesTexts.section_link(Language.language) }
            Card {
                objectName: "link_card"
                SettingsActionRow {
                    objectName: "add_device_row"
                    Layout.fillWidth: true
                    Layout.preferredHeight: implicitHeight
                    hide_separator: true
                    title: DevicesTexts.add_device_title(Language.language)
                    description: DevicesTexts.add_device_description(Language.language)
                    button_label: DevicesTexts.add_device_action(Language.language)
                    open: DevicesGlobal.link_panel_open
                    // Signed out, the button is disabled, also over a flow
                    // that is still open.
                    button_disabled: !root.signed_in
                    onClicked: DevicesGlobal.toggle_link_panel()
                }
                DeviceSignInPrompt {}
                Loader {
                    objectName: "link_panel_slot"
                    active: DevicesGlobal.link_panel_open
                    visible: active
                    Layout.fillWidth: true
                    Layout.preferredHeight: item ? item.implicitHeight : 0
                    sourceComponent: DeviceLinkFlow {}
                }
                Block {
                    objectName: "join_row_slot"
                    active: DevicesGlobal.join_completed
                    sourceComponent: SetupFromAnotherRow {}
                }
                Loader {
                    objectName: "join_panel_slot"
                    active: DevicesGlobal.join_completed && DevicesGlobal.join_panel_open
                    visible: active
                    Layout.fillWidth: true
                    Layout.preferredHeight: item ? item.implicitHeight : 0
                    sourceComponent: DeviceJoinFlowSlot {}
                }
                Block {
                    objectName: "key_transfer_row_slot"
                    active: root.signed_in && DevicesGlobal.account_key_exists
                    sourceComponent: AccountKeyTransferRow {}
                }
                Loader {
                    objectName: "key_transfer_slot"
                    active: root.signed_in && DevicesGlobal.account_key_exists && DevicesGlobal.key_receive_open
                    visible: active
                    Layout.fillWidth: true
                    Layout.preferredHeight: item ? item.implicitHeight : 0
                    sourceComponent: AccountKeyTransferFlowSlot {}
                }
                // The devices the account lists, while signed in: the card's
                // last block.
                Block {
                    objectName: "linked_devices_slot"
                    active: root.signed_in && !!DevicesGlobal.linked_devices && DevicesGlobal.linked_devices.count > 0
                    sourceComponent: LinkedDevicesBlock {}
                }
            }
        }

        // Web version: the browser session through this device.
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            SettingsSection { Layout.fillWidth: true; title: DevicesTexts.section_web(Language.language) }
            Card {
                objectName: "web_card"
                SettingsPanel {
                    objectName: "web_row"
                    Layout.fillWidth: true
                    Layout.preferredHeight: implicitHeight
                    hide_divider: true
                    title: DevicesTexts.web_row_title(Language.language)
                    description: DevicesTexts.web_row_description(Language.language)
                    help: DevicesTexts.web_help(Language.language).arg(DevicesGlobal.web_address)
                }
                Loader {
                    objectName: "web_session_slot"
                    active: root.signed_in
                    visible: active
                    Layout.fillWidth: true
                    Layout.preferredHeight: item ? item.implicitHeight : 0
                    sourceComponent: WebSessionSlot {}
                }
                // One wrapped line with 16 px free on each side and no
                // padding above or below it.
                Loader {
                    id: web_sign_in
                    objectName: "web_sign_in_prompt"
                    readonly property string text: DevicesTexts.web_sign_in_opening(Language.language)
                                                   + root.service_path(Language.language)
                                                   + DevicesTexts.web_sign_in_closing(Language.language)
                    active: root.account_status === AccountAreaPage.SignedOut
                    visible: active
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    Layout.preferredHeight: item ? item.implicitHeight : 0
                    Layout.minimumHeight: Layout.preferredHeight
                    Layout.maximumHeight: Layout.preferredHeight
                    sourceComponent: WebSignInPrompt { text: web_sign_in.text }
                }
            }
        }

        // KelvPass: the account key's state.
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            SettingsSection { Layout.fillWidth: true; title: DevicesTexts.section_kelvpass(Language.language) }
            Card {
                objectName: "kelvpass_card"
                SettingsPanel {
                    objectName: "account_key_row"
                    Layout.fillWidth: true
                    Layout.preferredHeight: implicitHeight
                    hide_divider: true
                    title: DevicesTexts.account_key_title(Language.language)
                    description: root.key_status_text()
                    help: DevicesTexts.account_key_help(Language.language)
                    trailing_item: root.signed_in && root.key_state === AccountKeyPresence.Missing ? create_key_button : null
                }
                Component {
                    id: create_key_button
                    CreateAccountKeyButton {}
                }
                // The last failed key operation, while the status itself
                // could be read.
                Block {
                    objectName: "account_key_error_slot"
                    active: AccountSessionGlobal.key_status_text !== "" && !AccountSessionGlobal.key_check_failed
                    sourceComponent: AccountKeyErrorNote {}
                }
                // The status could not be read: its error and a new read.
                Block {
                    objectName: "key_status_error_slot"
                    active: AccountSessionGlobal.key_check_failed
                    sourceComponent: KeyStatusErrorRow {}
                }
                // The account key's advanced column (backup, replacement, old
                // keys), installed by its own handlers on the window; the
                // card's last block.
                Block {
                    objectName: "account_key_section_slot"
                    active: root.signed_in && !!(Window.window && Window.window.account_key_section)
                    sourceComponent: active ? Window.window.account_key_section : null
                }
            }
        }
    }
    // The settings-sync row's trailing slot: a still loader arc until the
    // status has been loaded, then the switch, which reports the opposite of
    // the stored value and moves only when the application publishes it.
    component SyncStatusSpinner: Icon {
        objectName: "sync_status_spinner"
        size: 16
        source: "spinner"
        tint: Palette.colors.text_muted
        Accessible.ignored: true
    }
    component SettingsSyncSwitch: ToggleSwitch {
        objectName: "switch"
        width: 44
        height: 28
        checked: DevicesGlobal.sync_enabled
        accessible_label: SettingsStrings.sync_settings(Language.language)
        onToggled: (on) => DevicesGlobal.sync_enabled_toggled(on)
    }
    // The outcome lines under the "This device" rows: the stored error of the
    // last round while no "Sync now" outcome stands, then one line per
    // outcome of the window's last "Sync now".
    component SyncLastErrorNote: Note {
        objectName: "sync_last_error_note"
        shown: DevicesGlobal.sync_last_error !== "" && DevicesGlobal.sync_state === SyncOutcome.None
        color: Palette.colors.sync_last_error_text
        text: DevicesTexts.last_error_prefix(Language.language) + DevicesGlobal.sync_last_error
    }
    component SyncUpToDateNote: Note {
        objectName: "sync_up_to_date_note"
        shown: DevicesGlobal.sync_state === SyncOutcome.UpToDate
        text: DevicesTexts.up_to_date(Language.language)
    }
    component SyncCountsNote: Note {
        objectName: "sync_counts_note"
        function counts_text() {
            const l = Language.language
            const s = DevicesGlobal.sync_sent, r = DevicesGlobal.sync_received
            const english_or_german = Math.abs(l - 1) < 1e-6 || Math.abs(l - 2) < 1e-6
            const one = (n) => english_or_german ? n === 1 : n === 0 || n === 1
            return s + (one(s) ? DevicesTexts.sent_one(l) : DevicesTexts.sent_many(l)) + ", "
                 + r + (one(r) ? DevicesTexts.received_one(l) : DevicesTexts.received_many(l)) + "."
        }
        shown: DevicesGlobal.sync_state === SyncOutcome.Exchanged
        text: counts_text()
    }
    component SyncErrorNote: Note {
        objectName: "sync_error_note"
        shown: DevicesGlobal.sync_state === SyncOutcome.Failed
        text: DevicesGlobal.sync_last
    }
    // Where to sign in before a device can be added, as a path of page titles.
    component DeviceSignInPrompt: Note {
        objectName: "device_sign_in_prompt"
        shown: AccountSessionGlobal.account_area_page === AccountAreaPage.SignedOut
        color: Palette.colors.text_secondary
        text: DevicesTexts.link_sign_in_opening(Language.language) + SettingsStrings.settings_title(Language.language)
              + " \u203a " + SettingsStrings.nav_service(Language.language) + DevicesTexts.link_sign_in_closing(Language.language)
    }
    // The web version's block for a signed-in user: the session panel itself.
    component WebSessionSlot: WebSessionPanel {}
    // The web version's sign-in line: one wrapped text, its margins given by
    // the card's column.
    component WebSignInPrompt: Text {
        objectName: "web_sign_in_text"
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        font: Fonts.font("Nunito", 13, 400)
        color: Palette.colors.text_secondary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    component CreateAccountKeyButton: SettingsButton {
        objectName: "create_account_key_button"
        text: DevicesTexts.create_account_key(Language.language)
        icon: "key"
        enabled: AccountSessionGlobal.has_verified_address && !AccountSessionGlobal.key_publishing
        onClicked: AccountSessionGlobal.create_account_key()
    }
    component DevicesSignInCard: Rectangle {
        objectName: "devices_sign_in_card"
        // The sentence is cut with an ellipsis and asks for no width; the
        // chip keeps its whole label.
        readonly property real minimum_width: sign_in_chip.implicitWidth + 36
        implicitWidth: sign_in_sentence.implicitWidth + minimum_width
        implicitHeight: 64
        radius: 12
        color: Palette.colors.subtle_background
        border.width: 1
        border.color: Palette.colors.border_subtle
        RowLayout {
            x: 12
            y: 12
            width: parent.width - 24
            height: 40
            spacing: 12
            Text {
                id: sign_in_sentence
                objectName: "devices_sign_in_text"
                Layout.fillWidth: true
                Layout.fillHeight: true
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                text: SettingsStrings.sign_in_to_link_devices(Language.language)
                textFormat: Text.PlainText
                font: Fonts.font("Nunito", 14, 400)
                color: Palette.colors.text_primary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            SettingsChoiceChip {
                id: sign_in_chip
                objectName: "devices_sign_in_chip"
                Layout.alignment: Qt.AlignTop
                text: DevicesTexts.sign_in_chip(Language.language)
                onClicked: SettingsState.go_to_settings_page(1, 0)
            }
        }
    }

    // The linked-devices list: its heading line under a divider, then one
    // row per device.
    component LinkedDevicesBlock: Column {
        objectName: "linked_devices"
        Rectangle {
            width: parent.width
            height: 1
            color: Palette.colors.border_subtle
            Accessible.ignored: true
        }
        Item {
            width: parent.width
            height: linked_heading.implicitHeight + 20
            Text {
                id: linked_heading
                objectName: "linked_devices_heading"
                x: 16
                y: 12
                width: Math.max(0, parent.width - 32)
                text: DevicesTexts.linked_devices_title(Language.language)
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: Fonts.font("Nunito", 12, 700)
                color: Palette.colors.text_secondary
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }
        Repeater {
            model: DevicesGlobal.linked_devices
            delegate: LinkedDeviceRow {}
        }
    }

    component SetupFromAnotherRow: SettingsActionRow {
    objectName: "join_device_row"
    title: DevicesTexts.join_title(Language.language)
    description: DevicesTexts.join_description(Language.language)
    button_label: DevicesTexts.join_action(Language.language)
    open: DevicesGlobal.join_panel_open
    onClicked: DevicesGlobal.toggle_join_panel()
    }

    component AccountKeyTransferRow: SettingsActionRow {
    objectName: "key_transfer_row"
    readonly property bool here: DevicesGlobal.has_account_key
    title: here ? DevicesTexts.send_key_title(Language.language) : DevicesTexts.receive_key_title(Language.language)
    description: here ? DevicesTexts.send_key_description(Language.language)
                      : DevicesTexts.receive_key_description(Language.language)
    button_label: here ? DevicesTexts.send_key_action(Language.language)
                       : DevicesTexts.receive_key_action(Language.language)
    open: DevicesGlobal.key_receive_open
    // A device that holds the key but cannot send it any
    // more offers neither "Send" nor "Close".
    button_disabled: here && !DevicesGlobal.key_send_ready
    onClicked: DevicesGlobal.toggle_key_transfer()
    }

    component KeyStatusErrorRow: SettingsActionRow {
        objectName: "key_status_error_row"
        title: DevicesTexts.key_unreadable_prefix(Language.language) + AccountSessionGlobal.key_status_text
        button_label: DevicesTexts.key_retry(Language.language)
        onClicked: AccountSessionGlobal.check_key()
    }

    component AccountKeyErrorNote: SettingsMutedText {
        objectName: "account_key_error_note"
        text: AccountSessionGlobal.key_status_text
        color: Palette.colors.account_key_error
    }

}
