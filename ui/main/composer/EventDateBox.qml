// A small framed input of the event's dates row (a date or a time).
import Kelvaran.Globals
import QtQuick

Rectangle {
    id: root
    property alias text: input.text
    property string placeholder: ""
    property string accessible_label: ""
    signal edited()
    height: 32
    radius: 6
    color: Palette.colors.surface
    border.width: input.activeFocus ? 2 : 1
    border.color: input.activeFocus ? Palette.colors.accent_fixed : Palette.colors.border_strong

    TextInput {
        id: input
        x: 8
        width: root.width - 16
        height: root.height
        clip: true
        verticalAlignment: TextInput.AlignVCenter
        font.pointSize: 13.5 * 0.75
        color: Palette.colors.text_primary
        selectionColor: Palette.colors.accent_fixed
        selectedTextColor: Palette.colors.on_accent
        Accessible.role: Accessible.EditableText
        Accessible.name: root.accessible_label
        onTextEdited: root.edited()
    }
    Text {
        visible: input.text === ""
        x: 8
        width: root.width - 16
        height: root.height
        verticalAlignment: Text.AlignVCenter
        text: root.placeholder
        textFormat: Text.PlainText
        font.pointSize: 13.5 * 0.75
        color: Palette.colors.text_muted
        Accessible.ignored: true
    }
}
