// The "Signatures" block of an address's page: a caption and a card that
// holds either the list of the address's signatures or the signature
// editor, never both. It owns the editing state the list, its rows and the
// editor read and write; only their final actions reach the application.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    id: sig_section
    property string account_id: ""
    property bool editor_open: false
    property string editing_id: ""
    property string draft_name: ""
    property string draft_body: ""
    property bool draft_default: false
    property bool show_required_error: false
    property string pending_delete_id: ""
    // The other names of the editing state.
    property alias editor_signature_id: sig_section.editing_id
    property alias editor_name: sig_section.draft_name
    property alias editor_body: sig_section.draft_body
    property alias editor_default: sig_section.draft_default
    property alias editor_missing_fields: sig_section.show_required_error

    // The card's content, inside its 1 px border: the list from border to
    // border, or the editor with 16 px of padding on every side.
    readonly property real content_height: editor_open ? (editor_slot.item ? editor_slot.item.implicitHeight : 0) + 32
                                                  : (list_slot.item ? list_slot.item.implicitHeight : 0)

    implicitHeight: caption.implicitHeight + card.height + group.implicitHeight

    SettingsSection {
        id: caption
        width: sig_section.width
        title: SettingsStrings.signatures_title(Language.language)
    }
    AddressCard {
        id: card
        objectName: "signature_card"
        y: caption.implicitHeight
        width: sig_section.width
        height: sig_section.content_height + 2
        Loader {
            id: list_slot
            objectName: "signature_list_slot"
            active: !sig_section.editor_open
            visible: active
            width: parent.width
            sourceComponent: SignatureList {
                section: sig_section
            }
        }
        Loader {
            id: editor_slot
            objectName: "signature_editor_slot"
            active: sig_section.editor_open
            visible: active
            x: 16
            y: 16
            width: Math.max(0, parent.width - 32)
            sourceComponent: SignatureEditor {
                section: sig_section
            }
        }
    }
    SettingsGroup {
        id: group
        y: caption.implicitHeight + card.height
        width: sig_section.width
        note: ""
    }
}
