// Six quick reactions in a rounded pill, 236 × 44: a click reports the
// emoji unchanged (the heart keeps its variation selector U+FE0F); the
// component that shows the picker decides what a reaction does.
import QtQuick
import Kelvaran.Globals as K

Item {
    id: root
    objectName: "reaction_picker"
    readonly property var reactions: ["\u{1F44D}", "\u2764\uFE0F", "\u{1F602}", "\u{1F62E}", "\u{1F622}", "\u{1F64F}"]
    readonly property int lang: K.Language.language
    signal react(string emoji)

    width: 236
    height: 44
    Accessible.role: Accessible.Grouping
    Accessible.name: K.ActionTexts.react_label(root.lang)

    K.Shadow {
        y: 3
        width: parent.width
        height: parent.height
        radius: 22
        blur: 10
        color: K.Palette.colors.reaction_shadow
    }
    Rectangle {
        anchors.fill: parent
        radius: 22
        color: K.Palette.colors.surface
        border.width: 1
        border.color: K.Palette.colors.border_subtle
    }
    Row {
        x: 4
        y: 4
        spacing: 2
        Repeater {
            model: root.reactions
            delegate: Item {
                id: cell
                required property int index
                required property string modelData
                objectName: "reaction_" + index
                width: 36
                height: 36
                Accessible.role: Accessible.Button
                Accessible.name: K.SharedTexts.react_with_text(cell.modelData, root.lang)
                Accessible.onPressAction: root.react(cell.modelData)
                Rectangle {
                    anchors.fill: parent
                    radius: 18
                    color: touch.containsMouse ? K.Palette.colors.hover_background : "transparent"
                }
                Text {
                    anchors.centerIn: parent
                    text: cell.modelData
                    textFormat: Text.PlainText
                    // The colour glyphs in either theme, whatever the text font
                    // holds of these code points.
                    font.family: "Noto Color Emoji"
                    font.pixelSize: touch.containsMouse ? 24 : 20
                    color: K.Palette.colors.text_primary
                    Accessible.role: Accessible.StaticText
                    Accessible.name: cell.modelData
                }
                MouseArea {
                    id: touch
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.react(cell.modelData)
                }
            }
        }
    }
}
