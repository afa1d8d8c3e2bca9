// The three buttons of a signature row: the star makes it the account's
// default or withdraws that, the pencil opens it in the editor, the trash
// asks for its deletion in place.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Row {
    id: actions
    property var row: null
    spacing: 2

    SquareIconButton {
        objectName: "signature_default_button"
        size: 32
        icon_size: 16
        icon_color: Palette.colors.text_secondary
        faded_when_disabled: true
        icon: "star"
        active: actions.row.item_default
        label: actions.row.item_default ? AddressTexts.remove_as_default(Language.language)
                                        : AddressTexts.set_as_default(Language.language)
        onClicked: SettingsState.set_default_signature(actions.row.section.account_id, actions.row.item_id,
                                                       !actions.row.item_default)
    }
    SquareIconButton {
        objectName: "signature_edit_button"
        size: 32
        icon_size: 16
        icon_color: Palette.colors.text_secondary
        faded_when_disabled: true
        icon: "pencil"
        label: TextFill.fill(AddressTexts.verb_and_name(Language.language),
                             [AddressTexts.edit_verb(Language.language), actions.row.item_name])
        onClicked: {
            const r = actions.row
            const s = r.section
            s.editing_id = r.item_id
            s.draft_name = r.item_name
            s.draft_body = r.item_body
            s.draft_default = r.item_default
            s.show_required_error = false
            s.editor_open = true
        }
    }
    SquareIconButton {
        objectName: "signature_delete_button"
        size: 32
        icon_size: 16
        faded_when_disabled: true
        icon: "trash"
        icon_color: Palette.colors.danger
        label: TextFill.fill(AddressTexts.verb_and_name(Language.language),
                             [SettingsStrings.delete_signature(Language.language), actions.row.item_name])
        onClicked: actions.row.section.pending_delete_id = actions.row.item_id
    }
}
