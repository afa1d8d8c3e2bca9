// The keyboard shortcuts inside the help page's card, one line a shortcut
// from the window's shortcut rows: the keys as caps in their column ("or"
// between alternatives), then what they do. The keys are set in the page's
// regular weight, and the "or" is read out with them.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    id: root
    implicitHeight: list.implicitHeight + 24

    Column {
        id: list
        x: 16
        y: 12
        width: Math.max(0, root.width - 32)
        spacing: 7
        Repeater {
            model: ShortcutHelp.shortcut_rows
            delegate: ShortcutLine {
                required property int index
                required property string label
                required property var keys
                objectName: "help_shortcut_" + index
                width: list.width
                description: label
                key_labels: keys
                key_weight: Font.Normal
                or_read: true
            }
        }
    }
}
