// The privacy page: images (remote images, always show, profile pictures,
// trusted senders), links (trackers, destination, shortened links),
// blocked senders and crash reports. Every control shows a value the
// application published and asks for a change through a callback.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Column {
    id: root
    readonly property double language: Language.language
    readonly property var values: SettingsState.prefs.values
    function flag(key, fallback) {
        return values !== undefined && values !== null && values[key] !== undefined ? values[key] === true : fallback
    }
    function choice(key) {
        return values !== undefined && values !== null && values[key] !== undefined ? Number(values[key]) : 0
    }
    function count_of(model) { return model ? model.count : 0 }

    objectName: "privacy_page"
    spacing: 24

    Column {
        width: root.width
        SettingsSection {
            width: parent.width
            title: GeneralSettingsTexts.images_caption(root.language)
        }
        SettingsCard {
            objectName: "images_card"
            width: parent.width
            clip: true
            line_inset: 0
            SettingsChoiceRow {
                objectName: "remote_images_row"
                title: SettingsStrings.remote_images(root.language)
                help: GeneralSettingsTexts.remote_images_help(root.language)
                choices: [GeneralSettingsTexts.image_mode_proxy(root.language),
                          GeneralSettingsTexts.image_mode_direct(root.language),
                          GeneralSettingsTexts.choice_never(root.language)]
                current_index: root.choice("remoteImagesMode")
                onChosen: (index) => SettingsState.int_pref_changed("remoteImagesMode", index)
            }
            SettingsSwitchRow {
                objectName: "always_images_row"
                title: SettingsStrings.always_show_images(root.language)
                switch_label: title
                description: GeneralSettingsTexts.always_images_description(root.language)
                help: GeneralSettingsTexts.always_images_help(root.language)
                checked: root.flag("alwaysShowRemoteImages", false)
                divider: true
                onToggled: (on) => SettingsState.bool_pref_changed("alwaysShowRemoteImages", on)
            }
            SettingsSwitchRow {
                objectName: "avatars_row"
                title: SettingsStrings.profile_pictures(root.language)
                switch_label: title
                description: GeneralSettingsTexts.avatars_description(root.language)
                help: GeneralSettingsTexts.avatars_help(root.language)
                checked: root.flag("avatars", true)
                divider: true
                onToggled: (on) => SettingsState.bool_pref_changed("avatars", on)
            }
            SettingsLinkRow {
                objectName: "trusted_senders_link"
                ends_card: true
                title: SettingsStrings.trusted_senders_title(root.language)
                description: SettingsStrings.images_load_automatically(root.language)
                value: String(root.count_of(SettingsState.trusted_domains))
                onClicked: SettingsState.section_index = 1
            }
        }
        SettingsGroup { width: parent.width }
    }

    Column {
        width: root.width
        SettingsSection {
            width: parent.width
            title: GeneralSettingsTexts.links_caption(root.language)
        }
        SettingsCard {
            objectName: "links_card"
            width: parent.width
            clip: true
            line_inset: 0
            SettingsSwitchRow {
                objectName: "link_cleaning_row"
                title: SettingsStrings.remove_trackers(root.language)
                switch_label: title
                help: SettingsStrings.remove_trackers_hint(root.language)
                checked: root.flag("linkCleaning", true)
                onToggled: (on) => SettingsState.bool_pref_changed("linkCleaning", on)
            }
            SettingsSwitchRow {
                objectName: "link_confirm_row"
                title: SettingsStrings.show_link_destination(root.language)
                switch_label: title
                help: GeneralSettingsTexts.link_confirm_help(root.language)
                checked: root.flag("linkConfirm", true)
                divider: true
                onToggled: (on) => SettingsState.bool_pref_changed("linkConfirm", on)
            }
            SettingsChoiceRow {
                objectName: "link_resolve_row"
                title: SettingsStrings.shortened_links(root.language)
                description: GeneralSettingsTexts.shortened_links_description(root.language)
                help: GeneralSettingsTexts.shortened_links_help(root.language)
                choices: [GeneralSettingsTexts.link_offer(root.language), GeneralSettingsTexts.link_always(root.language),
                          GeneralSettingsTexts.choice_never(root.language)]
                current_index: root.choice("linkResolve")
                divider: true
                onChosen: (index) => SettingsState.int_pref_changed("linkResolve", index)
            }
        }
        SettingsGroup { width: parent.width }
    }

    Column {
        width: root.width
        SettingsSection {
            width: parent.width
            title: SettingsStrings.blocked_senders(root.language)
        }
        SettingsCard {
            objectName: "blocked_card"
            width: parent.width
            clip: true
            line_inset: 0
            SettingsLinkRow {
                objectName: "blocked_senders_link"
                first: true
                ends_card: true
                title: SettingsStrings.blocked_senders(root.language)
                description: SettingsStrings.goes_to_spam(root.language)
                value: String(root.count_of(SettingsState.blocked_senders))
                onClicked: SettingsState.section_index = 2
            }
        }
        SettingsGroup { width: parent.width }
    }

    Column {
        width: root.width
        SettingsSection {
            width: parent.width
            title: GeneralSettingsTexts.crash_reports_caption(root.language)
        }
        SettingsCard {
            objectName: "crash_card"
            width: parent.width
            clip: true
            line_inset: 0
            SettingsSwitchRow {
                objectName: "crash_reports_row"
                title: SettingsStrings.send_crash_reports(root.language)
                switch_label: title
                description: SettingsStrings.never_mail_content(root.language)
                help: GeneralSettingsTexts.crash_reports_help(root.language)
                checked: SettingsState.diagnostics_choice === DiagnosticsChoice.On
                switch_enabled: SettingsState.diagnostics_choice >= DiagnosticsChoice.Off
                onToggled: SettingsState.diagnostics_toggled(SettingsState.diagnostics_choice !== DiagnosticsChoice.On)
            }
        }
        SettingsGroup { width: parent.width }
    }
}
