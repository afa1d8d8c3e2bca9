// The main view of the notifications page: the system permission, the
// per-address switches (while there is an address), running in the
// background with start at sign-in, and muted conversations with the line
// that opens their list. Every value is a global's; every change a request.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Column {
    id: root
    readonly property int address_count: SettingsState.notify_off ? SettingsState.notify_off.count : 0
    readonly property int muted_count: SettingsState.muted_conversations ? SettingsState.muted_conversations.count : 0
    readonly property var values: SettingsState.prefs.values

    objectName: "notifications_page"
    spacing: 24

    Column {
        width: root.width
        SettingsSection {
            width: parent.width
            title: GeneralSettingsTexts.permission_caption(Language.language)
        }
        SettingsCard {
            objectName: "permission_card"
            width: parent.width
            height: Math.max(52 + 2, implicitHeight)
            clip: true
            line_inset: 0
            SettingsPanel {
                objectName: "permission_panel"
                width: parent.width
                hide_divider: true
                title: GeneralSettingsTexts.system_notifications(Language.language)
                description: GeneralSettingsTexts.notifications_allowed(Language.language)
                help: GeneralSettingsTexts.permission_help(Language.language)
            }
        }
        SettingsGroup { width: parent.width }
    }

    Loader {
        objectName: "address_notifications_slot"
        width: root.width
        active: root.address_count > 0
        visible: active
        sourceComponent: AddressNotificationsSection { width: root.width }
    }

    Column {
        width: root.width
        SettingsSection {
            width: parent.width
            title: GeneralSettingsTexts.background_caption(Language.language)
        }
        SettingsCard {
            objectName: "background_card"
            width: parent.width
            height: Math.max(52 + 2, implicitHeight)
            clip: true
            line_inset: 0
            SettingsSwitchRow {
                objectName: "keep_background_row"
                title: SettingsStrings.keep_background_title(Language.language)
                switch_label: title
                description: SystemGlobal.tray_available ? GeneralSettingsTexts.closing_keeps_running(Language.language)
                                                         : GeneralSettingsTexts.no_tray_closing_quits(Language.language)
                help: SystemGlobal.tray_available ? GeneralSettingsTexts.keep_background_help(Language.language)
                                                  : GeneralSettingsTexts.keep_background_help_no_tray(Language.language)
                checked: SystemGlobal.keep_in_background
                divider: false
                onToggled: (on) => SystemGlobal.keep_in_background_toggled(on)
            }
            Loader {
                objectName: "autostart_slot"
                width: parent.width
                active: SystemGlobal.autostart_available
                visible: active
                sourceComponent: AutostartRow {}
            }
        }
        SettingsGroup { width: parent.width }
    }

    Column {
        width: root.width
        SettingsSection {
            width: parent.width
            title: SettingsStrings.muted_conversations_title(Language.language)
        }
        SettingsCard {
            objectName: "muted_card"
            width: parent.width
            height: Math.max(52 + 2, implicitHeight)
            clip: true
            line_inset: 0
            SettingsSwitchRow {
                objectName: "muted_archive_row"
                title: SettingsStrings.arrive_read_and_archived(Language.language)
                switch_label: title
                description: SettingsStrings.muted_new_messages(Language.language)
                help: GeneralSettingsTexts.muted_archive_help(Language.language)
                checked: root.values !== undefined && root.values !== null && root.values.mutedArchive === true
                divider: false
                onToggled: (on) => SettingsState.bool_pref_changed("mutedArchive", on)
            }
            SettingsLinkRow {
                objectName: "muted_conversations_link"
                ends_card: true
                title: SettingsStrings.muted_conversations_title(Language.language)
                value: String(root.muted_count)
                onClicked: SettingsState.section_index = 1
            }
        }
        SettingsGroup { width: parent.width }
    }
}
