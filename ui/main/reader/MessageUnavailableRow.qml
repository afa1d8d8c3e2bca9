// The row a message shows when its content could not be fetched: the
// sentence and a "Try again" button that asks for the same message again.
// The row stays until the reader replaces the message's card.
import QtQuick
import Kelvaran.Globals as K
import Kelvaran.Widgets

Item {
    id: root
    objectName: "reader_unavailable_row"
    property int index: -1
    readonly property int lang: K.Language.language
    implicitHeight: 32
    implicitWidth: label.implicitWidth + 8 + retry.implicitWidth
    Text {
        id: label
        width: Math.max(0, Math.min(implicitWidth, root.width - 8 - retry.width))
        height: 32
        verticalAlignment: Text.AlignVCenter
        text: K.SharedTexts.message_unavailable_text(root.lang)
        textFormat: Text.PlainText
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
        font.pixelSize: 13
        color: K.Palette.colors.text_secondary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    PushButton {
        id: retry
        objectName: "reader_retry"
        x: label.width + 8
        height: 32
        width: implicitWidth
        label: K.SharedTexts.try_again_label(root.lang)
        // Assistive technology also reads its caption, and hears that it
        // can be pressed.
        caption_announced: true
        onClicked: K.Reader.retry_message(root.index)
    }
}
