// The single-line text entry of the settings pages: a 36 px rounded box
// whose border thickens in the accent colour while it has the keyboard, a
// muted placeholder while empty, and a hidden text for passwords.
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    property alias text: input.text
    property string placeholder: ""
    property string label: ""
    // The other name of the name given to assistive technology.
    property alias accessible_label: root.label
    property bool password: false
    property bool focus_allowed: false
    // Takes the keyboard once created: the page's first field.
    property bool autofocus: false
    property alias auto_focus: root.autofocus
    readonly property bool input_focused: input.activeFocus
    signal accepted(string text)
    signal edited(string text)

    implicitWidth: 240
    implicitHeight: 36
    height: 36

    // The page's request for the keyboard; honoured only while `focus_allowed`.
    function settings_text_field_focus() { if (root.focus_allowed) input.forceActiveFocus() }
    Component.onCompleted: if (root.autofocus) input.forceActiveFocus()

    Rectangle {
        objectName: "text_field_box"
        anchors.fill: parent
        radius: 8
        color: Palette.colors.surface
        border.width: input.activeFocus ? 2 : 1
        border.color: input.activeFocus ? Palette.colors.accent_fixed : Palette.colors.border_input
    }
    TextInput {
        id: input
        objectName: "text_field_input"
        x: 12
        width: Math.max(0, root.width - 24)
        height: 36
        verticalAlignment: TextInput.AlignVCenter
        clip: true
        font: Fonts.font("Nunito", 13.5, 400)
        color: Palette.colors.text_primary
        selectByMouse: true
        echoMode: root.password ? TextInput.Password : TextInput.Normal
        // The field is announced by the stand-in below: the toolkit's own
        // element would hand a masked field's characters on, and a text it
        // sets does not count as typing.
        Accessible.ignored: true
        onAccepted: root.accepted(text)
        onTextEdited: if (!announced.replacing) root.edited(text)
    }
    // What assistive technology reads and sets in place of the input: the
    // text (nothing while masked), the caret and the selection. A request to
    // set the value writes `text`; it is handed to the input as an edit
    // (inserted, so that the page's binding of the field's text stays),
    // reported once as `edited`, and `text` follows the input again.
    Item {
        id: announced
        objectName: "text_field_accessible"
        anchors.fill: parent
        readonly property string shown: root.password ? "" : input.text
        property string text: shown
        property alias cursorPosition: input.cursorPosition
        readonly property int selectionStart: input.selectionStart
        readonly property int selectionEnd: input.selectionEnd
        property bool replacing: false
        onTextChanged: {
            if (text === shown) return
            const typed = text
            text = Qt.binding(function() { return announced.shown })
            // The toolkit reports the removal and the insertion as two
            // edits; the field reports the replacement once.
            announced.replacing = true
            input.remove(0, input.length)
            input.insert(0, typed)
            announced.replacing = false
            root.edited(input.text)
        }
        Accessible.role: Accessible.EditableText
        Accessible.name: root.label
    }
    Loader {
        objectName: "text_field_placeholder"
        active: input.text === ""
        x: 12
        y: item ? (36 - item.implicitHeight) / 2 : 0
        sourceComponent: Text {
            text: root.placeholder
            textFormat: Text.PlainText
            font: Fonts.font("Nunito", 13.5, 400)
            color: Palette.colors.text_muted
            Accessible.ignored: true
        }
    }
}
