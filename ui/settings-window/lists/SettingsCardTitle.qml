// The bold one-line title of a card of the mailing-lists page; a title
// longer than the card ends in an ellipsis. Its box is as high as its line,
// the text centred in it.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts

Item {
    id: root
    property string text: ""
    property real font_size: 14
    Layout.fillWidth: true
    Layout.preferredHeight: implicitHeight
    implicitWidth: title.implicitWidth
    implicitHeight: title.implicitHeight

    Text {
        id: title
        width: root.width
        text: root.text
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font: Fonts.font("Nunito", root.font_size, 700)
        color: Palette.colors.text_primary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
