// The row that says the recipients' keys are being checked: a closed
// padlock and the text, static until the logic settles how the reply
// will be protected.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

RowLayout {
    id: root
    // The width of the slot that holds the row.
    property real slot_width: 0
    readonly property real lang: Language.language
    readonly property color muted: Palette.colors.text_secondary
    objectName: "reply_security_checking"
    // The slot's whole width, 4 px of it before the first cell: the slot
    // may size the row itself, so the padding is a margin of that cell.
    width: root.slot_width
    height: 28
    spacing: 6
    Icon {
        Layout.leftMargin: 4
        source: "lock"
        size: 13
        tint: root.muted
    }
    Text {
        textFormat: Text.PlainText
        Layout.fillWidth: true
        Layout.fillHeight: true
        text: SharedTexts.checking_recipient_keys_text(root.lang)
        font.pointSize: 12.5 * 0.75
        color: root.muted
        maximumLineCount: 1
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
