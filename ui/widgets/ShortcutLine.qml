// One keyboard shortcut: its keys as caps in a 150-px column ("or"
// between alternatives), then what they do. The main window's shortcut
// dialog and the settings window's help page both list them this way.
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    property string description: ""
    property var key_labels: []
    implicitHeight: Math.max(24, description_text.implicitHeight)
    height: implicitHeight

    Row {
        objectName: "shortcut_keys"
        width: 150
        height: root.height
        spacing: 4
        layoutDirection: Qt.RightToLeft
        // Read as one text in the reading order ("J or ↓"): the caps are
        // laid out from the right, which would read them backwards.
        Accessible.role: Accessible.StaticText
        Accessible.name: root.key_labels ? Array.from(root.key_labels).join(" " + SharedTexts.or_label(Language.language) + " ") : ""
        Repeater {
            // Drawn from the right: the list reversed keeps the reading order.
            model: root.key_labels ? Array.from(root.key_labels).reverse() : []
            Row {
                required property string modelData
                required property int index
                readonly property int original_index: root.key_labels.length - 1 - index
                spacing: 4
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                layoutDirection: Qt.LeftToRight
                Text {
                    textFormat: Text.PlainText
                    visible: parent.original_index > 0
                    height: 24
                    verticalAlignment: Text.AlignVCenter
                    text: SharedTexts.or_label(Language.language)
                    color: Palette.colors.text_muted
                    font.pixelSize: 12
                    Accessible.ignored: true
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
                        textFormat: Text.PlainText
                        anchors.centerIn: parent
                        text: modelData
                        color: Palette.colors.text_primary
                        font.pixelSize: 12
                        font.weight: 700
                        Accessible.ignored: true
                    }
                }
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
