// Single-line input in a 36-px frame, with a placeholder while empty and a
// password mode. `text` is what the field holds: the owner may bind it to
// a string of its own, and typing changes it at once. `edited` reports
// every change the owner did not write (typing, or assistive technology
// setting the value); an owner that links its string both ways writes it
// back from there, so its binding stays.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import "Utf8.js" as Utf8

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

    // Selects between two UTF-8 byte offsets of the text, each moved
    // forward to the next character boundary (past the end: the end).
    function select_range(start, end) {
        input.select(Utf8.index_at_byte(input.text, start), Utf8.index_at_byte(input.text, end))
    }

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
            // text; any other change is not the owner's. An owner that does
            // not write the edit back still sees it in `text`.
            onTextChanged: {
                if (text === root.text)
                    return
                root.edited(text)
                if (root.text !== text)
                    root.text = text
            }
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
        // Exists only while the field is empty; a click on it reaches the
        // input under it.
        Loader {
            active: input.text === ""
            x: 12
            y: item ? (36 - item.height) / 2 : 0
            sourceComponent: Text {
                textFormat: Text.PlainText
                text: root.placeholder
                font.pointSize: 13.5 * 0.75
                color: Palette.colors.text_muted
                Accessible.ignored: true
            }
        }
    }
}
