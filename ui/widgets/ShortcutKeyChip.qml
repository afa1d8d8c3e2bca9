// One key combination of a shortcut as a small key cap, after an "or"
// when it is not the first of its line. The cap is 24 high and as wide as
// its text plus 14, never narrower than 28.
import Kelvaran.Globals
import QtQuick

Row {
    id: root
    // Position of the combination in its line, from 0.
    required property int index
    property string key_text: ""
    // Whether assistive technology reads the "or" before the cap.
    property bool or_read: false
    // The weight of the key text.
    property int key_weight: Font.Normal
    spacing: 4

    // Made only before a later combination; the first has none.
    Loader {
        active: root.index > 0
        visible: active
        height: root.height
        sourceComponent: ShortcutOrLabel {
            height: root.height
            Accessible.ignored: !root.or_read
        }
    }
    Rectangle {
        width: Math.max(cap.implicitWidth + 14, 28)
        height: 24
        radius: 6
        color: Palette.colors.subtle_background
        border.width: 1
        border.color: Palette.colors.border_strong
        Text {
            id: cap
            objectName: "shortcut_key_text"
            textFormat: Text.PlainText
            anchors.centerIn: parent
            text: root.key_text
            color: Palette.colors.text_primary
            font.pixelSize: 12
            font.weight: root.key_weight
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
