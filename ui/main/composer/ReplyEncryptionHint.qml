// The row under a reply to an encrypted email that will be encrypted only
// if every recipient has a known key.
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
    objectName: "reply_security_if_keys"
    x: 4
    width: root.slot_width - 4
    height: 30
    spacing: 6
    Icon {
        source: "lock"
        size: 13
        tint: root.muted
    }
    Text {
        textFormat: Text.PlainText
        Layout.fillWidth: true
        Layout.minimumWidth: 0
        text: SharedTexts.encrypted_reply_hint(root.lang)
        font.pointSize: 12.5 * 0.75
        color: root.muted
        elide: Text.ElideRight
        maximumLineCount: 1
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
