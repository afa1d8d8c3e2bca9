// The busy line of an encrypted message while it is being decrypted: a
// still spinner glyph and "Decrypting…", in the muted colour. It has no
// controls; assistive technology reads its text alone.
import QtQuick
import Kelvaran.Globals as K
import Kelvaran.Widgets

Item {
    id: root
    objectName: "reader_decrypting"
    height: 20
    implicitHeight: 20
    Icon {
        objectName: "reader_decrypting_icon"
        source: "spinner"
        size: 12
        y: (20 - 12) / 2
        tint: K.Palette.colors.text_secondary
        Accessible.ignored: true
    }
    Text {
        id: label
        objectName: "reader_decrypting_text"
        x: 12 + 6
        width: Math.max(0, root.width - x)
        height: 20
        verticalAlignment: Text.AlignVCenter
        text: K.SharedTexts.decrypting_text(K.Language.language)
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: 12
        color: K.Palette.colors.text_secondary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
