// The pencil under a sent bubble whose recipients were refused: correct
// the addresses and send again. The reader's fix-address button, as wide as
// its label and 32 px more.
import QtQuick
import Kelvaran.Globals as K

FixAddressButton {
    id: root
    objectName: "bubble_edit_button"
    property int status_index: 0
    // The width of the footer's row. The label never takes more than what
    // is left of it after the row's 8-px end margin, the pencil's 24 px in
    // front of the label and the 8 px behind it: in a narrow row it ends in
    // an ellipsis rather than running past the row.
    property real row_width: 0
    readonly property real label_maximum_width: Math.max(0, row_width - 8 - 24 - 8)
    readonly property string label: K.SharedTexts.fix_address_label(K.Language.language)

    label_name: "bubble_edit_label"
    label_limit: label_maximum_width
    extra_width: label_width
    width: implicitWidth
    onClicked: K.Reader.fix_address_and_resend(root.status_index)
}
