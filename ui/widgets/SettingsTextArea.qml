// The multi-line editor of the settings window (a signature's body): a
// 150 px box, monospace text that wraps, a placeholder while empty; every
// change the user makes is reported with the whole text.
import Kelvaran.Globals
import Kelvaran.Widgets
import QtQuick

Item {
    id: root
    property alias text: editor.text
    property string placeholder: ""
    // The name assistive technology reads; the placeholder while empty.
    property string label: ""
    // The other name of the name given to assistive technology.
    property alias accessible_label: root.label
    signal edited(string text)

    implicitWidth: 320
    implicitHeight: 150

    // Byte offsets into the UTF-8 text, each moved forward to the next
    // character boundary and kept within the text.
    function set_selection(start, end) {
        editor.select(Utf8.index_at_byte(editor.text, start), Utf8.index_at_byte(editor.text, end))
    }

    Rectangle {
        objectName: "text_area_box"
        width: root.width
        height: 150
        radius: 8
        color: Palette.colors.surface
        border.width: editor.activeFocus ? 2 : 1
        border.color: editor.activeFocus ? Palette.colors.accent_fixed : Palette.colors.border_input
    }
    Flickable {
        id: view
        x: 12
        y: 8
        width: Math.max(0, root.width - 24)
        height: 134
        clip: true
        contentWidth: width
        contentHeight: editor.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        flickableDirection: Flickable.VerticalFlick
        function follow(r) {
            if (contentY >= r.y) contentY = r.y
            else if (contentY + height <= r.y + r.height) contentY = r.y + r.height - height
        }
        TextEdit {
            id: editor
            objectName: "text_area_input"
            width: view.width
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            font.family: Fonts.mono_family
            font.pixelSize: 13
            color: Palette.colors.text_primary
            // The selection colours of the settings window's text inputs.
            selectionColor: Palette.colors.accent
            selectedTextColor: Palette.colors.on_accent
            selectByMouse: true
            // Reached by Tab; Tab and Shift+Tab leave it for the next or the
            // previous control instead of typing a tab, which none of its
            // texts needs.
            activeFocusOnTab: root.enabled
            Keys.onPressed: function(event) {
                const back = event.key === Qt.Key_Backtab
                    || (event.key === Qt.Key_Tab && (event.modifiers & Qt.ShiftModifier))
                if ((event.key !== Qt.Key_Tab && !back) || (event.modifiers & Qt.ControlModifier)) return
                event.accepted = true
                const next = editor.nextItemInFocusChain(!back)
                if (next && next !== editor) next.forceActiveFocus(back ? Qt.BacktabFocusReason : Qt.TabFocusReason)
            }
            Accessible.role: Accessible.EditableText
            Accessible.name: root.label !== "" ? root.label : root.placeholder
            property string last_text: ""
            onCursorRectangleChanged: view.follow(cursorRectangle)
            onTextChanged: {
                // Only the user's changes are reported, not a new text set
                // by the page.
                if (activeFocus && text !== last_text) root.edited(text)
                last_text = text
            }
        }
    }
    Loader {
        active: editor.text === ""
        x: 12
        y: 8
        width: Math.max(0, root.width - 24)
        sourceComponent: Text {
            text: root.placeholder
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.pixelSize: 13
            color: Palette.colors.text_muted
            Accessible.ignored: true
        }
    }
}
