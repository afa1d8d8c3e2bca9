// The storage and updates page. Storage: the cache's total size with its
// refresh, the two caches with their clearing, the image-cache limit, the
// index rebuild and clearing everything. Updates: the version with the
// check, the offer of a found update, and the channel. Every figure is the
// application's; every action a request.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Column {
    id: root
    property int clear_confirm_row: -1
    readonly property double language: Language.language
    readonly property var limit_megabytes: [50, 100, 250, 500, 0]

    objectName: "storage_page"
    spacing: 24

    Column {
        width: root.width
        SettingsSection {
            width: parent.width
            title: GeneralSettingsTexts.storage_caption(root.language)
        }
        SettingsCard {
            objectName: "storage_card"
            width: parent.width
            clip: true
            line_inset: 0
            StorageRow {
                objectName: "storage_total_row"
                first: true
                title: GeneralSettingsTexts.total_cache_size(root.language)
                description: GeneralSettingsTexts.total_cache_description(root.language)
                trailing_width: total_row.implicitWidth
                Row {
                    id: total_row
                    height: parent.height
                    spacing: 6
                    Text {
                        objectName: "storage_total_value"
                        anchors.verticalCenter: parent.verticalCenter
                        text: SettingsState.storage_size !== "" ? SettingsState.storage_size : "\u2014"
                        textFormat: Text.PlainText
                        font: Fonts.font("Nunito", 13.5, 600)
                        color: Palette.colors.text_primary
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    SquareIconButton {
                        objectName: "storage_refresh"
                        size: 32
                        icon_size: 16
                        icon_color: Palette.colors.text_secondary
                        faded_when_disabled: true
                        anchors.verticalCenter: parent.verticalCenter
                        icon: "refresh"
                        label: GeneralSettingsTexts.refresh_label(root.language)
                        onClicked: SettingsState.refresh_storage()
                    }
                }
            }
            StorageRow {
                objectName: "storage_mail_row"
                title: GeneralSettingsTexts.mails_and_search(root.language)
                description: root.clear_confirm_row === 0 ? GeneralSettingsTexts.mails_clear_notice(root.language)
                                                          : SettingsState.message_cache_size
                trailing_width: mail_clear.implicitWidth
                StorageClearControl {
                    id: mail_clear
                    width: parent.width
                    kind: 0
                    page: root
                    label: SettingsStrings.clear(root.language)
                }
            }
            StorageRow {
                objectName: "storage_images_row"
                title: SettingsStrings.remote_images(root.language)
                description: root.clear_confirm_row === 1 ? GeneralSettingsTexts.images_clear_notice(root.language)
                                                          : SettingsState.image_cache_size
                trailing_width: images_clear.implicitWidth
                StorageClearControl {
                    id: images_clear
                    width: parent.width
                    kind: 1
                    page: root
                    label: SettingsStrings.clear(root.language)
                }
            }
            StorageRow {
                objectName: "storage_limit_row"
                title: GeneralSettingsTexts.cache_limit_title(root.language)
                trailing_width: 140
                SettingsSelect {
                    objectName: "storage_limit_select"
                    width: 140
                    height: Math.max(36, parent.height)
                    y: (parent.height - height) / 2
                    accessible_label: GeneralSettingsTexts.cache_limit_title(root.language)
                    options: [SettingsStrings.size_in_mb("50", root.language),
                              SettingsStrings.size_in_mb("100", root.language),
                              SettingsStrings.size_in_mb("250", root.language),
                              SettingsStrings.size_in_mb("500", root.language),
                              GeneralSettingsTexts.cache_unlimited(root.language)]
                    current_index: SettingsState.image_cache_limit
                    onSelected: (index) => SettingsState.image_cache_limit_changed(root.limit_megabytes[index])
                }
            }
            StorageRow {
                objectName: "storage_search_row"
                title: GeneralSettingsTexts.search_title(root.language)
                description: SettingsStrings.rebuild_index_hint(root.language)
                help: GeneralSettingsTexts.search_help(root.language)
                trailing_width: Math.max(40, rebuild.implicitWidth)
                SettingsButton {
                    id: rebuild
                    objectName: "storage_rebuild"
                    width: parent.width
                    text: SettingsState.storage_busy ? GeneralSettingsTexts.rebuilding(root.language)
                                                     : SettingsStrings.rebuild_index(root.language)
                    enabled: !SettingsState.storage_busy
                    onClicked: SettingsState.rebuild_index()
                }
            }
            StorageRow {
                objectName: "storage_all_row"
                description_wraps: true
                title: SettingsStrings.clear_whole_cache(root.language)
                description: root.clear_confirm_row === 2 ? GeneralSettingsTexts.clear_all_question(root.language) : ""
                trailing_width: all_clear.implicitWidth
                StorageClearControl {
                    id: all_clear
                    width: parent.width
                    kind: 2
                    page: root
                    label: SettingsStrings.clear_whole_cache(root.language)
                }
            }
        }
        SettingsGroup { width: parent.width }
    }

    Column {
        width: root.width
        SettingsSection {
            width: parent.width
            title: GeneralSettingsTexts.updates_caption(root.language)
        }
        SettingsCard {
            objectName: "updates_card"
            width: parent.width
            clip: true
            line_inset: 0
            StorageRow {
                objectName: "version_row"
                first: true
                title: GeneralSettingsTexts.version_title(root.language)
                description: SettingsState.update_check_result !== "" ? SettingsState.update_check_result
                             : GeneralSettingsTexts.version_line(root.language).arg(SettingsState.app_version)
                trailing_width: Math.max(40, check.implicitWidth)
                SettingsButton {
                    id: check
                    objectName: "update_check"
                    width: parent.width
                    text: GeneralSettingsTexts.check_now(root.language)
                    icon: "refresh"
                    enabled: !SettingsState.update_checking
                    onClicked: SettingsState.check_for_updates()
                }
            }
            Loader {
                objectName: "update_offer_slot"
                width: parent.width
                active: UpdateStatusGlobal.update_state === UpdateState.Offered
                visible: active
                sourceComponent: StorageRow {
                    objectName: "update_offer_row"
                    title: GeneralSettingsTexts.version_line(root.language).arg(UpdateStatusGlobal.update_version)
                           + " " + SettingsStrings.is_available(root.language)
                    trailing_width: offer.implicitWidth
                    SettingsChoiceChip {
                        id: offer
                        objectName: "update_offer_chip"
                        width: parent.width
                        text: UpdateStatusGlobal.update_installed ? GeneralSettingsTexts.restart(root.language)
                                                                  : GeneralSettingsTexts.install_and_restart(root.language)
                        onClicked: UpdateStatusGlobal.install_update()
                    }
                }
            }
            StorageRow {
                objectName: "channel_row"
                title: SettingsStrings.update_channel(root.language)
                help: SettingsStrings.no_going_back_hint(root.language)
                trailing_width: channel.implicitWidth
                SettingsSegmentedChoice {
                    id: channel
                    objectName: "update_channel_choice"
                    width: implicitWidth
                    accessible_label: SettingsStrings.update_channel(root.language)
                    options: [GeneralSettingsTexts.channel_stable(root.language), GeneralSettingsTexts.channel_beta(root.language)]
                    current_index: SettingsState.update_channel
                    onSelected: (index) => SettingsState.update_channel_changed(index)
                }
            }
        }
        SettingsGroup { width: parent.width }
    }
}
