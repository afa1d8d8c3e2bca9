// The help and about page: the version (seven quick clicks turn developer
// mode on), the maker's service with its check, the tour, the keyboard
// shortcuts, and the advanced part: the two service addresses and, in
// developer mode, the diagnostic tools. The page container asks for the
// service check each time the page is created.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Column {
    id: root
    property bool shortcuts_open: false
    readonly property double language: Language.language
    readonly property string version_label: "v" + SettingsState.app_version
    property string api_base_url_draft: SettingsState.api_url_custom
    property string directory_base_url_draft: SettingsState.directory_url_custom
    readonly property int service_status: SettingsState.api_check_state

    objectName: "help_page"
    spacing: 24

    Column {
        width: root.width
        SettingsSection {
            width: parent.width
            title: GeneralSettingsTexts.about_caption(root.language)
        }
        SettingsCard {
            objectName: "about_card"
            width: parent.width
            clip: true
            line_inset: 0
            HelpRow {
                objectName: "version_row"
                first: true
                title: GeneralSettingsTexts.version_title(root.language)
                trailing_width: version_link.width
                Item {
                    id: version_link
                    objectName: "version_link"
                    x: parent.width - width
                    width: version_text.implicitWidth + 16
                    height: parent.height
                    Accessible.role: Accessible.Button
                    Accessible.name: root.version_label
                    Accessible.onPressAction: SettingsState.enter_developer_mode()
                    Text {
                        id: version_text
                        x: 8
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.version_label
                        textFormat: Text.PlainText
                        font: Fonts.font("Nunito", 13.5, 600)
                        color: Palette.colors.text_primary
                        Accessible.ignored: true
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: SettingsState.enter_developer_mode()
                    }
                }
            }
            HelpRow {
                objectName: "service_row"
                title: GeneralSettingsTexts.service_title(root.language)
                description: root.service_status === 0 ? GeneralSettingsTexts.service_checking(root.language)
                             : root.service_status === 1
                               ? SettingsStrings.service_reachable_text(SettingsState.service_version, root.language)
                               : GeneralSettingsTexts.service_unreachable(root.language)
                trailing_width: status_row.implicitWidth
                // The status icon is centred in the row's content height
                // (never above its top); the check button keeps to the top.
                Row {
                    id: status_row
                    x: parent.width - width
                    height: parent.height
                    spacing: 6
                    // Each icon exists only while its state holds.
                    Loader {
                        objectName: "service_reachable_slot"
                        width: active ? 16 : 0
                        height: status_row.height
                        active: root.service_status === 1
                        visible: active
                        sourceComponent: ServiceReachableIcon {}
                    }
                    Loader {
                        objectName: "service_unreachable_slot"
                        width: active ? 16 : 0
                        height: status_row.height
                        active: root.service_status === 2
                        visible: active
                        sourceComponent: ServiceUnreachableIcon {}
                    }
                    SquareIconButton {
                        objectName: "service_check"
                        size: 32
                        icon_size: 16
                        icon_color: Palette.colors.text_secondary
                        faded_when_disabled: true
                        icon: "refresh"
                        label: GeneralSettingsTexts.check_again(root.language)
                        enabled: root.service_status !== 0
                        onClicked: SettingsState.check_service()
                    }
                }
            }
            // The tour's line: the card's divider, then the shared tour row
            // at the card's line height.
            Column {
                objectName: "tour_row"
                width: parent.width
                Rectangle {
                    width: parent.width
                    height: 1
                    color: Palette.colors.border_subtle
                }
                SettingsTourRow {
                    width: parent.width
                    height: Math.max(52, implicitHeight)
                }
            }
        }
        SettingsGroup { width: parent.width }
    }

    Column {
        width: root.width
        SettingsSection {
            width: parent.width
            title: GeneralSettingsTexts.shortcuts_caption(root.language)
        }
        SettingsCard {
            objectName: "shortcuts_card"
            width: parent.width
            clip: true
            line_inset: 0
            HelpRow {
                objectName: "shortcuts_row"
                first: true
                title: GeneralSettingsTexts.keyboard_shortcuts(root.language)
                trailing_width: Math.max(40, shortcuts_button.implicitWidth)
                SettingsButton {
                    id: shortcuts_button
                    objectName: "shortcuts_toggle"
                    width: parent.width
                    text: root.shortcuts_open ? SettingsStrings.hide_label(root.language) : SettingsStrings.show_label(root.language)
                    onClicked: root.shortcuts_open = !root.shortcuts_open
                }
            }
            Loader {
                objectName: "shortcut_list_slot"
                width: parent.width
                active: root.shortcuts_open
                visible: active
                sourceComponent: ShortcutList {}
            }
        }
        SettingsGroup { width: parent.width }
    }

    Column {
        width: root.width
        SettingsSection { width: parent.width }
        SettingsCard {
            objectName: "advanced_card"
            width: parent.width
            clip: true
            line_inset: 0
            HelpRow {
                objectName: "advanced_row"
                first: true
                title: GeneralSettingsTexts.advanced(root.language)
                trailing_width: Math.max(40, advanced_button.implicitWidth)
                SettingsButton {
                    id: advanced_button
                    objectName: "advanced_toggle"
                    width: parent.width
                    text: SettingsState.advanced_open ? SettingsStrings.hide_label(root.language) : SettingsStrings.show_label(root.language)
                    onClicked: SettingsState.advanced_open = !SettingsState.advanced_open
                }
            }
            Loader {
                objectName: "api_address_slot"
                width: parent.width
                active: SettingsState.advanced_open
                visible: active
                sourceComponent: ServiceAddressRow {
                    objectName: "api_address_row"
                    title: SettingsStrings.service_server_title(root.language)
                    description: SettingsStrings.service_server_description(root.language)
                    hint: GeneralSettingsTexts.service_server_hint(root.language)
                    default_address: SettingsState.api_url
                    address: root.api_base_url_draft
                    saving: SettingsState.api_url_saving
                    onAddressEdited: (text) => root.api_base_url_draft = text
                    onApply: (text) => SettingsState.api_url_submitted(text)
                }
            }
            Loader {
                objectName: "directory_address_slot"
                width: parent.width
                active: SettingsState.advanced_open
                visible: active
                sourceComponent: ServiceAddressRow {
                    objectName: "directory_address_row"
                    title: SettingsStrings.key_directory_title(root.language)
                    description: GeneralSettingsTexts.key_directory_description(root.language)
                    default_address: SettingsState.directory_url_default
                    address: root.directory_base_url_draft
                    saving: SettingsState.directory_change_running
                    onAddressEdited: (text) => root.directory_base_url_draft = text
                    onApply: (text) => SettingsState.set_directory_url(text)
                }
            }
        }
        SettingsGroup { width: parent.width }
    }

    Loader {
        objectName: "service_section_slot"
        width: root.width
        active: SettingsState.advanced_open
                && (SettingsState.usage_available || SettingsState.api_error_code !== "" || SettingsState.has_api_key)
        visible: active
        sourceComponent: ServiceSection { width: root.width }
    }

    Loader {
        objectName: "developer_tools_slot"
        width: root.width
        active: SettingsState.advanced_open && SettingsState.developer_mode
        visible: active
        sourceComponent: DeveloperToolsSection { width: root.width }
    }
}
