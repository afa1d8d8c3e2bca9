// Footnote under an option card; its text, and the 8-px gap above it, exist
// only while the text is not empty.
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    property string text: ""
    implicitHeight: note_slot.item ? note_slot.height + 8 : 0
    height: implicitHeight
    Loader {
        id: note_slot
        active: root.text !== ""
        y: 8
        width: root.width
        sourceComponent: HintText {
            text: root.text
            font_size: 12.5
            color: Palette.colors.text_secondary
        }
    }
}
