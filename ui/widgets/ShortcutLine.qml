// One keyboard shortcut: its keys as caps in a 150-px column ("or"
// between alternatives), then what they do. The main window's shortcut
// dialog and the settings window's help page both list them this way.
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    property string description: ""
    property var key_labels: []
    // Whether assistive technology reads the "or" between alternative keys
    // too; where it stays silent the keys are read one after another.
    property bool or_read: false
    // The weight of the key texts in their caps.
    property int key_weight: Font.Normal
    implicitHeight: Math.max(24, description_text.implicitHeight)
    height: implicitHeight

    Row {
        // Right-aligned against the action text in a 150-px column; laid
        // out in reading order so each key is read where it stands.
        objectName: "shortcut_keys"
        x: 150 - width
        height: root.height
        spacing: 4
        Repeater {
            model: root.key_labels ? Array.from(root.key_labels) : []
            // The cap keeps to the top of the line, also when the action
            // wraps onto more lines; the "or" is centred over the whole line.
            ShortcutKeyChip {
                required property string modelData
                key_text: modelData
                height: root.height
                or_read: root.or_read
                key_weight: root.key_weight
            }
        }
    }
    Text {
        id: description_text
        textFormat: Text.PlainText
        x: 150 + 16
        width: Math.max(0, root.width - 166)
        height: root.height
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.WordWrap
        text: root.description
        color: Palette.colors.text_secondary
        font.pointSize: 13.5 * 0.75
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
