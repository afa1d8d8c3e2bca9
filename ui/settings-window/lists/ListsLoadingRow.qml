// A waiting line: the still arc, then the text. With `labelled_row` the
// line itself is the one text assistive technology reads, labelled with
// its text; otherwise its text element is read on its own.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

RowLayout {
    id: root
    property string text: ""
    property bool labelled_row: false
    spacing: 8
    Accessible.role: Accessible.StaticText
    Accessible.name: text
    Accessible.ignored: !labelled_row
    Icon {
        Layout.alignment: Qt.AlignTop
        Layout.preferredWidth: 14
        Layout.preferredHeight: 14
        source: "spinner"
        size: 14
        tint: Palette.colors.text_muted
        Accessible.ignored: true
    }
    Text {
        Layout.fillWidth: true
        text: root.text
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        font: Fonts.font("Nunito", 13, 400)
        color: Palette.colors.text_secondary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Accessible.ignored: root.labelled_row
    }
}
