// The blocked senders list: addresses and whole domains whose mail goes to
// Spam; a text that is neither is refused with a note.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Column {
    id: root
    objectName: "blocked_senders_page"
    spacing: 12

    SettingsBackHeader {
        objectName: "blocked_back_header"
        width: root.width
        height: 44
        title: SettingsStrings.blocked_senders(Language.language)
        onClicked: SettingsState.section_index = 0
    }
    SettingsListEditor {
        objectName: "blocked_editor"
        width: root.width
        entries: SettingsState.blocked_senders
        add_label: GeneralSettingsTexts.list_block(Language.language)
        remove_label: GeneralSettingsTexts.list_unblock(Language.language)
        field_label: GeneralSettingsTexts.blocked_field_label(Language.language)
        placeholder: GeneralSettingsTexts.blocked_placeholder(Language.language)
        empty_text: GeneralSettingsTexts.blocked_empty(Language.language)
        note: SettingsState.blocked_entry_invalid ? GeneralSettingsTexts.blocked_invalid_note(Language.language) : ""
        onAdd_entry: (text) => SettingsState.block_sender(text)
        onRemove_entry: (text) => SettingsState.unblock_sender(text)
    }
}
