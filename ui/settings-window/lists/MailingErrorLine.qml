// The error stored with a mailing that still runs or waits, shown as it
// was stored, in small red text wrapped at the row's width.
import Kelvaran.Globals
import QtQuick

Text {
    property int row_index: 0
    property string error: ""
    objectName: "mailing_error_" + row_index
    text: error
    textFormat: Text.PlainText
    wrapMode: Text.WordWrap
    font: Fonts.font("Nunito", 12, 400)
    color: Palette.colors.danger
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
