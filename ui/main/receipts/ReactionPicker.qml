// A pill of six emoji; a click reacts with one of them. The picker only
// reports the emoji (with its variation selector, if any): what the
// reaction does is its host's business.
import QtQuick
import Kelvaran.Globals as K
import Kelvaran.Widgets

Item {
    id: root
    readonly property var reactions: ["👍", "❤️", "😂", "😮", "😢", "🙏"]
    readonly property int lang: K.Language.language
    signal react(string emoji)
    width: 236
    height: 44
    Accessible.role: Accessible.Grouping
    Accessible.name: K.ReceiptTexts.react_label(root.lang)

    K.Shadow {
        y: 3
        width: parent.width
        height: parent.height
        radius: 22
        blur: 10
        color: K.Palette.colors.reaction_picker_shadow
    }
    Rectangle {
        anchors.fill: parent
        radius: 22
        border.width: 1
        border.color: K.Palette.colors.border_subtle
        color: K.Palette.colors.surface
        Accessible.ignored: true
    }
    Row {
        x: 4
        y: 4
        spacing: 2
        Repeater {
            model: root.reactions
            Item {
                id: chip
                required property string modelData
                required property int index
                objectName: "reaction_choice_" + index
                width: 36
                height: 36
                Accessible.role: Accessible.Button
                Accessible.name: K.SharedTexts.react_with_text(modelData, root.lang)
                Accessible.onPressAction: root.react(chip.modelData)
                Rectangle {
                    anchors.fill: parent
                    radius: 18
                    color: touch.containsMouse ? K.Palette.colors.hover_background : "transparent"
                    Accessible.ignored: true
                }
                Text {
                    anchors.centerIn: parent
                    text: chip.modelData
                    textFormat: Text.PlainText
                    // The colour glyphs in either theme, whatever the text font
                    // holds of these code points.
                    font.family: "Noto Color Emoji"
                    font.pixelSize: touch.containsMouse ? 24 : 20
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                MouseArea {
                    id: touch
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.react(chip.modelData)
                }
            }
        }
    }
}
