// The keyboard shortcuts inside the help page's card: one line a
// shortcut, its description at the left and its keys as key caps at the
// right, from the window's shortcut rows.
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    implicitHeight: list.implicitHeight + 24

    Rectangle {
        width: root.width
        height: 1
        color: Palette.colors.border_subtle
    }
    Column {
        id: list
        x: 16
        y: 12
        width: Math.max(0, root.width - 32)
        spacing: 6
        Repeater {
            model: ShortcutHelp.shortcut_rows
            delegate: Item {
                required property int index
                required property string label
                required property var keys
                objectName: "help_shortcut_" + index
                width: list.width
                height: 26
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - caps.width - 12
                    text: parent.label
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font: Fonts.font("Nunito", 13.5, 400)
                    color: Palette.colors.text_primary
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Row {
                    id: caps
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4
                    Repeater {
                        model: parent.parent.keys
                        delegate: Rectangle {
                            required property var modelData
                            width: Math.max(24, cap.implicitWidth + 12)
                            height: 22
                            radius: 5
                            color: Palette.colors.hover_background
                            border.width: 1
                            border.color: Palette.colors.border_subtle
                            Text {
                                id: cap
                                anchors.centerIn: parent
                                text: String(parent.modelData)
                                textFormat: Text.PlainText
                                font: Fonts.font("Nunito", 12, 600)
                                color: Palette.colors.text_secondary
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                            }
                        }
                    }
                }
            }
        }
    }
}
