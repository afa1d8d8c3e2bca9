// The multi-line editor of the draft's body: plain text in a scrolling
// area, a placeholder while empty, `edited` after each change by the user.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Flickable {
    id: root
    property string text: ""
    property string label: ""
    property string placeholder: ""
    signal edited(string text)
    // Ctrl+Return, which the editor would otherwise take as a line break.
    signal send_key_pressed()

    function focus_at(position) {
        editor.forceActiveFocus()
        editor.cursorPosition = Math.max(0, Math.min(position, editor.length))
        editor.select(editor.cursorPosition, editor.cursorPosition)
    }

    contentWidth: width
    contentHeight: Math.max(height, editor.implicitHeight)
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    flickableDirection: Flickable.VerticalFlick

    TextEdit {
        id: editor
        objectName: "body_editor"
        width: root.width
        height: Math.max(root.height, implicitHeight)
        textFormat: TextEdit.PlainText
        text: root.text
        wrapMode: TextEdit.Wrap
        topPadding: 4
        font.pointSize: 14 * 0.75
        color: Palette.colors.text_primary
        selectionColor: Palette.colors.accent_fixed
        selectedTextColor: Palette.colors.on_accent
        selectByMouse: true
        persistentSelection: false
        Accessible.role: Accessible.EditableText
        Accessible.name: root.label
        Accessible.description: root.placeholder
        Accessible.multiLine: true
        // The owner's writes arrive through the binding and equal root.text;
        // anything else is the user's edit.
        Keys.onPressed: function(event) {
            const ret = event.key === Qt.Key_Return || event.key === Qt.Key_Enter
            event.accepted = ret && (event.modifiers & Qt.ControlModifier) !== 0
            if (event.accepted) root.send_key_pressed()
        }
        onTextChanged: if (text !== root.text) root.edited(text)
        onCursorRectangleChanged: {
            if (cursorRectangle.y < root.contentY) root.contentY = cursorRectangle.y
            else if (cursorRectangle.y + cursorRectangle.height > root.contentY + root.height)
                root.contentY = cursorRectangle.y + cursorRectangle.height - root.height
        }
    }
    Text {
        textFormat: Text.PlainText
        visible: editor.text === ""
        y: 4
        width: root.width
        text: root.placeholder
        wrapMode: Text.Wrap
        font.pointSize: 14 * 0.75
        color: Palette.colors.text_muted
        Accessible.ignored: true
    }
}
