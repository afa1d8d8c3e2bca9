// One label and value row of the message window, present only while its
// value is not empty.
import QtQuick
import Kelvaran.Globals as K

Row {
    id: row
    property string label: ""
    property string value: ""
    visible: value !== ""
    height: visible ? implicitHeight : 0
    spacing: 8

    Text {
        width: 64
        text: row.label
        textFormat: Text.PlainText
        font.pixelSize: 13
        color: K.Palette.colors.text_secondary
    }
    Text {
        objectName: "row_value"
        width: Math.max(0, row.width - 72)
        text: row.value
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 13
        color: K.Palette.colors.text_primary
    }
}
