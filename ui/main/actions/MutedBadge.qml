// "Muted" after a struck-through bell, 20 px high and as wide as its
// content; it only shows that the conversation's notifications are off.
import QtQuick
import Kelvaran.Globals as K
import Kelvaran.Widgets

Row {
    id: root
    readonly property int lang: K.Language.language
    height: 20
    spacing: 4
    Icon {
        y: 3.5
        size: 13
        source: "bell_off"
        tint: K.Palette.colors.text_secondary
        Accessible.ignored: true
    }
    Text {
        objectName: "muted_badge_text"
        height: 20
        verticalAlignment: Text.AlignVCenter
        text: K.SharedTexts.muted_label(root.lang)
        textFormat: Text.PlainText
        font.pixelSize: 12
        color: K.Palette.colors.text_secondary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
