// The multi-line editor of the draft's body: plain text in a scrolling
// area, a placeholder while empty, `edited` after each change by the user.
// A drag selects text (the area scrolls by the wheel and by following the
// cursor); `focus_message_body_editor` takes a byte offset into the UTF-8
// text, the unit the handlers count in. A focus scope: a focus given to the
// editor (tab navigation into its owner's block) goes on to the text input.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

FocusScope {
    id: root
    property string text: ""
    property string label: ""
    property string placeholder: ""
    signal edited(string text)
    // Ctrl+Return, which the editor would otherwise take as a line break.
    signal send_key_pressed()
    readonly property alias content_y: area.contentY

    // The text index at a byte offset of its UTF-8 form: an offset inside
    // a character moves on to the next boundary, one past the end is the end.
    function focus_message_body_editor(offset) {
        editor.forceActiveFocus()
        const at = Utf8.index_at_byte(editor.text, offset)
        editor.select(at, at)
    }
    // Selects from one UTF-8 byte offset (the anchor) to another (the
    // cursor), each moved forward to the next character boundary.
    function select_range(start, end) {
        const from = Utf8.index_at_byte(editor.text, start)
        const to = Utf8.index_at_byte(editor.text, end)
        editor.select(from, to)
    }

    Flickable {
        id: area
        width: root.width
        height: root.height
        contentWidth: width
        contentHeight: Math.max(height, editor.implicitHeight)
        clip: true
        interactive: false
        boundsBehavior: Flickable.StopAtBounds

        // Not interactive, so that a drag selects: the wheel scrolls here.
        WheelHandler {
            acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
            onWheel: function(event) {
                const step = event.pixelDelta.y !== 0 ? event.pixelDelta.y : event.angleDelta.y / 120 * 40
                area.contentY = Math.max(0, Math.min(area.contentHeight - area.height, area.contentY - step))
            }
        }

        TextEdit {
            id: editor
            objectName: "body_editor"
            focus: true
            // Reached by Tab from the subject; Tab in it moves on rather
            // than writing a tab character into the message.
            activeFocusOnTab: true
            width: root.width
            height: Math.max(root.height, implicitHeight)
            textFormat: TextEdit.PlainText
            text: root.text
            wrapMode: TextEdit.Wrap
            font.pointSize: 14 * 0.75
            color: Palette.colors.text_primary
            selectionColor: Palette.colors.selected_background
            selectedTextColor: Palette.colors.text_primary
            selectByMouse: true
            persistentSelection: false
            Accessible.role: Accessible.EditableText
            Accessible.name: root.label
            Accessible.description: root.placeholder
            Accessible.multiLine: true
            Keys.onPressed: function(event) {
                const ret = event.key === Qt.Key_Return || event.key === Qt.Key_Enter
                event.accepted = ret && (event.modifiers & Qt.ControlModifier) !== 0
                if (event.accepted) root.send_key_pressed()
            }
            // The owner's writes arrive through the binding and equal root.text;
            // anything else is the user's edit. An owner that does not write
            // the edit back still sees it in `text`.
            onTextChanged: {
                if (text === root.text)
                    return
                root.edited(text)
                if (root.text !== text)
                    root.text = text
            }
            // The cursor's top stays in view: at the top edge when it went
            // above, 22 px above the bottom edge when it came nearer.
            onCursorRectangleChanged: {
                const top = cursorRectangle.y
                if (top - area.contentY < 0) area.contentY = top
                else if (top - area.contentY + 22 > root.height) area.contentY = top + 22 - root.height
            }
        }
    }
    // Outside the scrolling area: it covers the empty input's first line.
    // It exists only while the text is empty.
    Loader {
        active: editor.text === ""
        width: root.width
        sourceComponent: Text {
            objectName: "body_placeholder"
            textFormat: Text.PlainText
            width: root.width
            text: root.placeholder
            // One line, like the input's first line that it covers.
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pointSize: 14 * 0.75
            color: Palette.colors.text_muted
            Accessible.ignored: true
        }
    }
}
