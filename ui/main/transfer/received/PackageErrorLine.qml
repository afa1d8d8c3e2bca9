// Why the last operation on a package failed, wrapped, in the danger colour.
import Kelvaran.Globals
import QtQuick

Text {
    objectName: "package_error_line"
    property string error_text: ""
    text: error_text
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    font.pixelSize: 13
    color: Palette.colors.danger_text
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
