// The three buttons of a signature row: the star makes it the account's
// default or withdraws that, the pencil opens it in the editor, the trash
// asks for its deletion in place.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Settings

Row {
    id: actions
    property var row: null
    spacing: 2

    SettingsIconButton {
        objectName: "signature_default_button"
        icon: "star"
        active: actions.row.item_default
        label: actions.row.item_default ? AddressTexts.remove_as_default(Language.language)
                                        : AddressTexts.set_as_default(Language.language)
        onClicked: SettingsState.set_default_signature(actions.row.section.account_id, actions.row.item_id,
                                                       !actions.row.item_default)
    }
    SettingsIconButton {
        objectName: "signature_edit_button"
        icon: "pencil"
        label: TextFill.fill(AddressTexts.verb_and_name(Language.language),
                             [AddressTexts.edit_verb(Language.language), actions.row.item_name])
        onClicked: {
            const r = actions.row
            const s = r.section
            s.editor_signature_id = r.item_id
            s.editor_name = r.item_name
            s.editor_body = r.item_body
            s.editor_default = r.item_default
            s.editor_missing_fields = false
            s.editor_open = true
        }
    }
    SettingsIconButton {
        objectName: "signature_delete_button"
        icon: "trash"
        color: Palette.colors.danger
        label: TextFill.fill(AddressTexts.verb_and_name(Language.language),
                             [SettingsStrings.delete_signature(Language.language), actions.row.item_name])
        onClicked: actions.row.section.pending_delete_id = actions.row.item_id
    }
}
