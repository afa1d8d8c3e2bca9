// One label and value row of the message window; the window makes it only
// while the value is not empty.
import QtQuick
import Kelvaran.Globals as K

Row {
    id: row
    property string row_label: ""
    property string row_value: ""
    spacing: 8

    Text {
        objectName: "row_label"
        width: 64
        // One line, as high as the row, its text at the row's top.
        height: Math.max(implicitHeight, value_text.height)
        verticalAlignment: Text.AlignTop
        text: row.row_label
        textFormat: Text.PlainText
        font.pixelSize: 13
        color: K.Palette.colors.text_secondary
        // The date row has no label: nothing to announce.
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Accessible.ignored: text === ""
    }
    Text {
        id: value_text
        objectName: "row_value"
        width: Math.max(0, row.width - 72)
        text: row.row_value
        textFormat: Text.PlainText
        // At word boundaries; only a word wider than the column is broken,
        // since nothing past the window's edge could be reached.
        wrapMode: Text.Wrap
        font.pixelSize: 13
        color: K.Palette.colors.text_primary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
