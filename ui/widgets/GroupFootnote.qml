// Footnote under an option card; takes room (an 8-px gap and the wrapped
// text) only while its text is not empty.
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    property string text: ""
    implicitHeight: text !== "" ? note.height + 8 : 0
    height: implicitHeight
    HintText {
        id: note
        visible: root.text !== ""
        y: 8
        width: root.width
        text: root.text
        font_size: 12.5
        color: Palette.colors.text_secondary
    }
}
