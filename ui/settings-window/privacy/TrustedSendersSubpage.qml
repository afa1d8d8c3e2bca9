// The trusted senders list: domains whose remote images load on their own.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Column {
    id: root
    objectName: "trusted_senders_page"
    spacing: 12

    SettingsBackHeader {
        objectName: "trusted_back_header"
        width: root.width
        height: 44
        title: SettingsStrings.trusted_senders_title(Language.language)
        onClicked: SettingsState.section_index = 0
    }
    SettingsListEditor {
        objectName: "trusted_editor"
        width: root.width
        entries: SettingsState.trusted_domains
        add_label: GeneralSettingsTexts.list_add(Language.language)
        remove_label: GeneralSettingsTexts.list_remove(Language.language)
        field_label: SettingsStrings.trusted_senders_title(Language.language)
        placeholder: GeneralSettingsTexts.trusted_placeholder(Language.language)
        empty_text: GeneralSettingsTexts.trusted_empty(Language.language)
        onAdd_entry: (text) => SettingsState.add_trusted_domain(text)
        onRemove_entry: (text) => SettingsState.remove_trusted_domain(text)
    }
}
