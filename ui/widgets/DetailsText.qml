// The longer explanation of a form option: nothing while closed, a wrapped
// muted paragraph with 14 px below it while open.
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    property bool open: false
    property string text: ""
    implicitHeight: open ? body.implicitHeight + 14 : 0
    height: implicitHeight
    Text {
        id: body
        visible: root.open
        Accessible.ignored: !root.open
        textFormat: Text.PlainText
        x: 16
        width: root.width - 32
        text: root.text
        wrapMode: Text.WordWrap
        font.pointSize: 13 * 0.75
        color: Palette.colors.text_secondary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
