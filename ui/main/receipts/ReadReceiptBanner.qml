// What became of the read receipt the user agreed to send: being sent,
// sent, or not sent (in red).
import QtQuick
import Kelvaran.Globals as K
import Kelvaran.Widgets

Row {
    id: root
    property int status: K.ReceiptState.Asked
    // The entry's field of the same meaning.
    property alias receipt_status: root.status
    readonly property int lang: K.Language.language
    readonly property color ink: status === K.ReceiptState.Failed ? K.Palette.colors.receipt_failed_text : K.Palette.colors.text_secondary
    spacing: 6
    height: 28
    Accessible.role: Accessible.Grouping
    Accessible.name: K.SharedTexts.read_receipt_requested_label(lang)

    Icon {
        objectName: "receipt_status_icon"
        y: (28 - 14) / 2
        source: root.status === K.ReceiptState.Sending ? "spinner" : root.status === K.ReceiptState.Sent ? "circle_check" : "alert_triangle"
        size: 14
        tint: root.ink
        Accessible.ignored: true
    }
    Text {
        objectName: "receipt_status_text"
        height: 28
        verticalAlignment: Text.AlignVCenter
        text: root.status === K.ReceiptState.Sending ? K.ReceiptTexts.receipt_sending_text(root.lang)
            : root.status === K.ReceiptState.Sent ? K.ReceiptTexts.receipt_sent_text(root.lang)
            : K.ReceiptTexts.receipt_not_sent_text(root.lang)
        textFormat: Text.PlainText
        font.pointSize: 12.5 * 0.75
        color: root.ink
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
