// One signature of the list: its name with its first meaningful line, or
// the delete question while the row waits for a confirmation; at its end
// the star, pencil and trash buttons, or Cancel and Delete.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    id: sig_row
    property var section: null
    property int row_index: 0
    property string item_id: ""
    property string item_name: ""
    property string item_body: ""
    property string item_preview: ""
    property bool item_default: false
    readonly property bool asking: section !== null && section.pending_delete_id === item_id
    readonly property string question: TextFill.fill(AddressTexts.delete_signature_question(Language.language), [item_name])

    implicitHeight: divider.height + line.height + hint.implicitHeight

    Rectangle {
        id: divider
        width: sig_row.width
        height: sig_row.row_index === 0 ? 0 : 1
        color: Palette.colors.border_subtle
    }
    Item {
        id: line
        y: divider.height
        width: sig_row.width
        height: Math.max(52, Math.max(setting.implicitHeight, 32) + 16)
        SettingRow {
            id: setting
            x: 16
            y: 8
            width: Math.max(0, line.width - 32 - 12 - actions.width)
            height: Math.max(0, line.height - 16)
            title: sig_row.item_name
            description: sig_row.asking ? sig_row.question : sig_row.item_preview
            help: ""
        }
        Row {
            id: actions
            x: Math.max(0, line.width - 16 - width)
            y: 8
            Loader {
                objectName: "signature_actions_slot"
                active: !sig_row.asking
                visible: active
                sourceComponent: SignatureRowActions {
                    row: sig_row
                }
            }
            Loader {
                objectName: "signature_delete_slot"
                active: sig_row.asking
                visible: active
                sourceComponent: SignatureDeleteConfirm {
                    row: sig_row
                }
            }
        }
    }
    DetailsText {
        id: hint
        y: divider.height + line.height
        width: sig_row.width
        text: ""
        shown: false
    }
}
