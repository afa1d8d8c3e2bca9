// The "On this device" block of an address's page: how much of the mailbox
// is on the device, "Download everything" (or "Stop" while a download
// runs), the progress of the running download and how the last one ended.
// A POP3 address has nothing to download: the row says so, without button.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    id: section
    property bool is_pop3: false
    readonly property bool running: Math.abs(SettingsState.offline_downloading - 1) < 1e-6
    readonly property string help: is_pop3 ? SettingsStrings.pop3_all_fetched_on_device_hint(Language.language)
                                                : AddressTexts.offline_help(Language.language)
    readonly property string description: is_pop3 ? SettingsStrings.pop3_all_fetched_on_device_hint(Language.language)
                                        : SettingsState.offline_cache_text === ""
                                          ? SettingsStrings.offline_mailbox_hint(Language.language)
                                          : SettingsState.offline_cache_text

    implicitHeight: caption.implicitHeight + card.height + group.implicitHeight

    SettingsSection {
        id: caption
        width: section.width
        title: AddressTexts.offline_title(Language.language)
    }
    AddressCard {
        id: card
        objectName: "offline_card"
        y: caption.implicitHeight
        width: section.width
        height: stack.implicitHeight + 2
        Column {
            id: stack
            width: parent.width
            Item {
                id: row_block
                width: stack.width
                height: Math.max(52, line.height + hint.implicitHeight)
                Item {
                    id: line
                    width: row_block.width
                    height: Math.max(setting.implicitHeight, 32) + 16
                    SettingRow {
                        id: setting
                        objectName: "offline_row"
                        x: 16
                        y: 8
                        width: Math.max(0, line.width - 32 - (actions.width > 0 ? 12 + actions.width : 0))
                        height: Math.max(0, line.height - 16)
                        title: SettingsStrings.offline_mailbox(Language.language)
                        description: section.description
                        help: section.help
                    }
                    Row {
                        id: actions
                        x: Math.max(0, line.width - 16 - width)
                        y: 8
                        Loader {
                            objectName: "offline_stop_slot"
                            active: !section.is_pop3 && section.running
                            visible: active
                            sourceComponent: OfflineStopButton {}
                        }
                        Loader {
                            objectName: "offline_download_slot"
                            active: !section.is_pop3 && !section.running
                            visible: active
                            sourceComponent: OfflineDownloadButton {}
                        }
                    }
                }
                DetailsText {
                    id: hint
                    objectName: "offline_hint"
                    y: line.height
                    width: row_block.width
                    text: section.help
                    shown: setting.help_open && section.help !== ""
                }
            }
            Loader {
                objectName: "offline_progress_slot"
                active: section.running && SettingsState.offline_folder !== ""
                visible: active
                width: stack.width
                sourceComponent: OfflineProgressLine {}
            }
            Loader {
                objectName: "offline_outcome_slot"
                active: SettingsState.offline_status !== ""
                visible: active
                width: stack.width
                height: active ? 28 : 0
                sourceComponent: OfflineResultNote {}
            }
        }
    }
    SettingsGroup {
        id: group
        y: caption.implicitHeight + card.height
        width: section.width
        note: ""
    }
}
