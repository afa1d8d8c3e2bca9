// The list in the signature card: the empty state once the address's
// signatures are loaded and there is none, one row per signature (the
// default first), and "New", which opens the editor on empty fields.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    id: list
    property var section: null
    readonly property int count: SettingsState.signatures ? SettingsState.signatures.count : 0

    implicitHeight: rows.implicitHeight

    Column {
        id: rows
        width: list.width
        Loader {
            objectName: "signature_list_empty"
            active: list.count === 0 && !SettingsState.signatures_loading
            visible: active
            width: rows.width
            sourceComponent: SignaturesEmptyNote {}
        }
        Repeater {
            model: SettingsState.signatures
            delegate: SignatureRow {
                required property int index
                required property var model
                objectName: "signature_row_" + index
                width: rows.width
                section: list.section
                row_index: index
                item_id: model.id
                item_name: model.name
                item_body: model.body
                item_preview: model.preview
                item_default: model.is_default
            }
        }
        SettingsAddButton {
            objectName: "signature_new_button"
            width: rows.width
            text: AddressTexts.new_signature_row(Language.language)
            no_divider: list.count === 0 && SettingsState.signatures_loading
            onClicked: {
                const s = list.section
                s.editing_id = ""
                s.draft_name = ""
                s.draft_body = ""
                s.draft_default = false
                s.show_required_error = false
                s.editor_open = true
            }
        }
    }
}
