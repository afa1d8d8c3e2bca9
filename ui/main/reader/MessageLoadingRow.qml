// The one-line row a message shows while its content is fetched: a still
// spinner arc and "Loading message…".
import QtQuick
import Kelvaran.Globals as K
import Kelvaran.Widgets

Item {
    id: root
    objectName: "reader_loading_row"
    implicitHeight: Math.max(14, label.implicitHeight)
    Icon {
        source: "spinner"
        size: 14
        tint: K.Palette.colors.text_muted
        x: 0
        y: (root.height - 14) / 2
    }
    Text {
        id: label
        x: 22
        width: Math.max(0, root.width - 22)
        height: root.height
        verticalAlignment: Text.AlignVCenter
        text: K.SharedTexts.message_loading_text(K.Language.language)
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: 13
        color: K.Palette.colors.text_muted
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
