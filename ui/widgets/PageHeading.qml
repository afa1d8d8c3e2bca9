// Title block of a full-page view: a heavy title and, while not empty, a
// smaller subtitle under it (`description` is the subtitle's other name).
import Kelvaran.Globals
import QtQuick

Column {
    id: root
    property string title: ""
    property string subtitle: ""
    property alias description: root.subtitle

    spacing: 3
    Text {
        textFormat: Text.PlainText
        text: root.title
        width: root.width
        wrapMode: Text.WordWrap
        font.pointSize: 20 * 0.75
        font.weight: Font.ExtraBold
        font.letterSpacing: -0.2
        color: Palette.colors.text_primary
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Loader {
        active: root.subtitle !== ""
        visible: active
        width: root.width
        sourceComponent: Text {
            textFormat: Text.PlainText
            text: root.subtitle
            width: root.width
            wrapMode: Text.WordWrap
            font.pointSize: 14 * 0.75
            color: Palette.colors.text_secondary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
