// The frameless one-line field of the quick replies: the text, a muted
// placeholder while it is empty (also while the field has the focus, so the
// example stays readable until the first character is typed); it reports
// Enter, each edit and the loss of the keyboard focus.
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    property alias text: input.text
    property string accessible_label: ""
    property string placeholder: ""
    signal accepted(string text)
    signal edited(string text)
    signal committed(string text)

    TextInput {
        id: input
        objectName: "quick_reply_text"
        anchors.fill: parent
        verticalAlignment: TextInput.AlignVCenter
        clip: true
        font: Fonts.font("Nunito", 14.5, 400)
        color: Palette.colors.text_primary
        selectionColor: Palette.colors.selected_background
        selectedTextColor: Palette.colors.text_primary
        selectByMouse: true
        Accessible.role: Accessible.EditableText
        Accessible.name: root.accessible_label
        Accessible.editable: true
        onAccepted: root.accepted(text)
        onTextEdited: root.edited(text)
        onActiveFocusChanged: if (!activeFocus) root.committed(text)
    }
    Text {
        objectName: "quick_reply_placeholder"
        visible: input.text === "" && root.placeholder !== ""
        width: root.width
        y: (root.height - height) / 2
        elide: Text.ElideRight
        text: root.placeholder
        textFormat: Text.PlainText
        font: Fonts.font("Nunito", 14.5, 400)
        color: Palette.colors.text_muted
        Accessible.ignored: true
    }
}
