// Single-line input of the account screens: an optional caption above a
// 38-px box, a placeholder while empty and unfocused, and an optional icon
// button at the right end of the box. `text` is what the field holds: the
// owner binds it to a string of its own, and typing changes it at once.
// `edited` reports every change the owner did not write (typing, or
// assistive technology setting the value).
import Kelvaran.Globals
import QtQuick
import "Utf8.js" as Utf8

Column {
    id: root
    property string text: ""
    property string label: ""
    property string placeholder: ""
    property string accessible_label: ""
    property bool password: false
    property bool autofocus: false
    property string trailing_icon: ""
    property string trailing_icon_label: ""
    signal edited(string text)
    signal accepted()
    signal trailing_icon_clicked()

    spacing: 4
    Component.onCompleted: if (autofocus && enabled) input.forceActiveFocus()
    // Gives the keyboard to the input (a shortcut asked for this field).
    function focus_input() { input.forceActiveFocus() }
    // Selects between two UTF-8 byte offsets of the text (anchor at the
    // first, cursor at the second), each moved forward to the next character
    // boundary (past the end: the end).
    function select_range(start, end) {
        input.select(Utf8.index_at_byte(input.text, start), Utf8.index_at_byte(input.text, end))
    }

    Loader {
        active: root.label !== ""
        visible: active
        width: root.width
        sourceComponent: Text {
            textFormat: Text.PlainText
            text: root.label
            width: root.width
            elide: Text.ElideRight
            font: Fonts.font("Nunito", 12.5, Font.DemiBold)
            color: Palette.colors.text_secondary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    Rectangle {
        id: box
        width: root.width
        height: 38
        radius: 8
        color: Palette.colors.subtle_background
        border.width: input.activeFocus ? 2 : 1
        border.color: input.activeFocus ? Palette.colors.accent : Palette.colors.border_strong

        TextInput {
            id: input
            text: root.text
            x: 12
            width: root.width - (root.trailing_icon !== "" ? 56 : 24)
            height: 38
            enabled: root.enabled
            // Tab and Shift+Tab move between the fields in the order they
            // are laid out; a disabled field is passed over.
            activeFocusOnTab: root.enabled
            clip: true
            verticalAlignment: TextInput.AlignVCenter
            font.pixelSize: 14
            color: Palette.colors.text_primary
            selectionColor: Palette.colors.accent_fixed
            selectedTextColor: Palette.colors.on_accent
            echoMode: root.password ? TextInput.Password : TextInput.Normal
            passwordMaskDelay: 0
            Accessible.role: Accessible.EditableText
            Accessible.name: root.accessible_label !== "" ? root.accessible_label
                             : root.label !== "" ? root.label : root.placeholder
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
            height: 38
            Accessible.role: Accessible.EditableText
            Accessible.name: root.accessible_label !== "" ? root.accessible_label
                             : root.label !== "" ? root.label : root.placeholder
            Accessible.ignored: !root.password
            Accessible.focusable: true
            Accessible.focused: input.activeFocus
        }
        // The placeholder exists only while the input is empty and does not
        // have the keyboard.
        Loader {
            active: input.text === "" && !input.activeFocus
            visible: active
            x: 12
            y: (38 - height) / 2
            sourceComponent: Text {
                textFormat: Text.PlainText
                text: root.placeholder
                font.pixelSize: 14
                color: Palette.colors.text_muted
                Accessible.ignored: true
            }
        }
        Loader {
            active: root.trailing_icon !== ""
            visible: active
            x: root.width - 36
            y: 3
            sourceComponent: Rectangle {
                objectName: "trailing_icon_button"
                width: 32
                height: 32
                radius: 8
                color: icon_touch.containsMouse ? Palette.colors.hover_background : "transparent"
                Accessible.role: Accessible.Button
                Accessible.name: root.trailing_icon_label
                Accessible.onPressAction: root.trailing_icon_clicked()
                Icon {
                    x: 8
                    y: 8
                    source: root.trailing_icon
                    size: 16
                    tint: Palette.colors.text_muted
                }
                MouseArea {
                    id: icon_touch
                    anchors.fill: parent
                    hoverEnabled: root.enabled
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.trailing_icon_clicked()
                }
            }
        }
    }
}
