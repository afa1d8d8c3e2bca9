// Single-line input in a 36-px frame, with a placeholder while empty and a
// password mode. It shows the owner's `text`; `edited` reports every other
// change of what it holds (typing, or assistive technology setting the
// value), and the owner keeps `text` up to date from it.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts

Item {
    id: root
    property string text: ""
    property string placeholder: ""
    property bool password: false
    signal accepted()
    signal edited(string text)

    implicitHeight: 36
    implicitWidth: 160
    // In a layout: all the width it is given, always 36 px high.
    Layout.fillWidth: true
    Layout.minimumWidth: 0
    Layout.minimumHeight: 36
    Layout.maximumHeight: 36

    Rectangle {
        id: frame
        width: root.width
        height: 36
        radius: 8
        color: Palette.colors.surface
        border.width: input.activeFocus ? 2 : 1
        border.color: input.activeFocus ? Palette.colors.accent_fixed : Palette.colors.border_input

        TextInput {
            id: input
            text: root.text
            x: 12
            width: root.width - 24
            height: 36
            enabled: root.enabled
            clip: true
            verticalAlignment: TextInput.AlignVCenter
            font.pointSize: 13.5 * 0.75
            color: Palette.colors.text_primary
            selectionColor: Palette.colors.accent_fixed
            selectedTextColor: Palette.colors.on_accent
            echoMode: root.password ? TextInput.Password : TextInput.Normal
            passwordMaskDelay: 0
            Accessible.role: Accessible.EditableText
            Accessible.name: root.placeholder
            // A masked input is announced by the stand-in below, which has no value.
            Accessible.ignored: root.password
            onAccepted: root.accepted()
            // The owner's writes arrive through the binding and equal its
            // text; any other change is not the owner's.
            onTextChanged: if (text !== root.text) root.edited(text)
        }
        // Stands for the input while it is masked, with its name and no value:
        // the toolkit's text input would read the typed characters out. (The
        // password state is left unset: with it the toolkit drops the name.)
        Item {
            visible: root.password
            x: input.x
            width: input.width
            height: 36
            Accessible.role: Accessible.EditableText
            Accessible.name: root.placeholder
            Accessible.ignored: !root.password
            Accessible.focusable: true
            Accessible.focused: input.activeFocus
        }
        Text {
            visible: input.text === ""
            textFormat: Text.PlainText
            text: root.placeholder
            x: 12
            y: (36 - height) / 2
            font.pointSize: 13.5 * 0.75
            color: Palette.colors.text_muted
            Accessible.ignored: true
        }
    }
}
