// The single-line text entry of the settings pages: a 36 px rounded box
// whose border thickens in the accent colour while it has the keyboard, a
// muted placeholder while empty, and a hidden text for passwords.
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    // The edited text. The page usually binds it; an edit writes it back
    // without ending that binding (see take_edit), as typing into the input
    // itself would not end it, so the page can still set the field later.
    property string text: ""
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
    // An edit by the user or by an assistive technology: it becomes the
    // field's text and is reported once.
    function take_edit(value) {
        PropertyWrites.write_keeping_binding(root, "text", value)
        root.edited(value)
    }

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
        text: root.text
        verticalAlignment: TextInput.AlignVCenter
        clip: true
        font: Fonts.font("Nunito", 13.5, 400)
        color: Palette.colors.text_primary
        selectByMouse: true
        activeFocusOnTab: root.enabled
        echoMode: root.password ? TextInput.Password : TextInput.Normal
        // A masked field is announced by the stand-in below: the toolkit's
        // own element would hand the typed characters on.
        Accessible.ignored: root.password
        Accessible.role: Accessible.EditableText
        Accessible.name: root.label
        onAccepted: root.accepted(text)
        // The toolkit reports a typed change (one for typing over a
        // selection too) before the change of the text itself, so the
        // field's text already holds it when the change below arrives.
        onTextEdited: root.take_edit(text)
        // A change that is neither typed nor the field's own text (which
        // the input follows) is an assistive technology's set-value
        // action: it writes the input directly, which the toolkit does not
        // count as typing.
        onTextChanged: if (text !== root.text) root.take_edit(text)
    }
    Item {
        id: masked_stand_in
        objectName: "text_field_masked"
        anchors.fill: parent
        visible: root.password
        // An assistive technology's request to set the value writes this
        // text; it is taken as an edit of the field and emptied again at
        // once, so the typed password is never read back.
        property string text: ""
        onTextChanged: {
            if (text === "") return
            const typed = text
            text = ""
            root.take_edit(typed)
        }
        Accessible.ignored: !root.password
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
