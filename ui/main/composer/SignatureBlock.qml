// The sending identity's signature under the body, muted, with the cross
// that leaves it out of this message. The panel shows it while there is a
// signature and it is on; the link that brings it back takes its place.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    id: root
    objectName: "signature_block"
    readonly property int lang: Language.language
    implicitHeight: signature.implicitHeight + 12
    height: implicitHeight
    Accessible.role: Accessible.Grouping
    Accessible.name: ReplyTexts.signature_label(root.lang)

    Rectangle {
        width: parent.width
        height: 1
        color: Palette.colors.border_strong
    }
    Text {
        id: signature
        objectName: "signature_text"
        textFormat: Text.PlainText
        y: 8
        width: parent.width - 32
        text: Composer.signature_text
        wrapMode: Text.Wrap
        font.pointSize: 13 * 0.75
        color: Palette.colors.text_secondary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    SquareIconButton {
        objectName: "remove_signature"
        x: parent.width - 24
        y: 4
        size: 24
        icon: "close"
        icon_color: Palette.colors.text_muted
        accessible_label: ReplyTexts.remove_signature_label(root.lang)
        onClicked: {
            Composer.signature_enabled = false
            Composer.signature_toggled(false)
        }
    }
}
