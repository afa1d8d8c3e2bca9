// A frameless one-line input of the event form, with its placeholder
// while empty. `edited` follows the user's typing only.
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    property alias text: input.text
    property string placeholder: ""
    property real font_size: 14
    property int font_weight: Font.Normal
    signal edited()
    implicitHeight: 32

    TextInput {
        id: input
        width: root.width
        height: root.height
        clip: true
        verticalAlignment: TextInput.AlignVCenter
        font.pointSize: root.font_size * 0.75
        font.weight: root.font_weight
        color: Palette.colors.text_primary
        selectionColor: Palette.colors.accent_fixed
        selectedTextColor: Palette.colors.on_accent
        Accessible.role: Accessible.EditableText
        Accessible.name: root.placeholder
        onTextEdited: root.edited()
    }
    Text {
        visible: input.text === ""
        width: root.width
        height: root.height
        verticalAlignment: Text.AlignVCenter
        text: root.placeholder
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pointSize: root.font_size * 0.75
        font.weight: root.font_weight
        color: Palette.colors.text_muted
        Accessible.ignored: true
    }
}
