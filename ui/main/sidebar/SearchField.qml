// The search input of the list pane's header: a rounded 36-px box with a
// magnifier, the text input under a muted placeholder while empty, and a
// clear button while there is text. Every edit is reported with the whole
// new text, Enter as `accepted`, the clear button as `cleared`.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

Item {
    id: root
    // The text shown: the owner's value. The field never writes it; every
    // change made in the field (typing, `set_text`, a value set through
    // assistive technology, the clear button) is reported, and the owner's
    // value follows the report.
    property string text: ""
    property string placeholder: ""
    // The input's accessible name; the placeholder stands in while empty.
    property string description: ""
    property alias label: root.description
    // The clear button's accessible name; without one there is no button.
    property string clear_label: ""
    signal edited(string text)
    signal accepted()
    signal cleared()

    implicitHeight: 36

    // The text the owner has set or was told of last: a change of the
    // input to anything else was made in the field.
    property string known_text: ""
    onTextChanged: {
        known_text = text
        if (input.text !== text) input.text = text
    }
    // A change that neither typing nor the field's own functions made (a
    // value set through assistive technology) is an edit all the same.
    function report_outside_change() {
        if (input.text === known_text) return
        known_text = input.text
        root.edited(input.text)
    }

    // Sets the text as if typed: `edited` follows with the new text.
    function set_text(t) {
        known_text = t
        input.text = t
        root.edited(t)
    }
    // Selects between two UTF-8 byte offsets of the text, each moved
    // forward to the next character boundary (past the end: the end); the
    // cursor ends at the second one.
    function select_range(start, end) {
        input.select(Utf8.index_at_byte(input.text, start), Utf8.index_at_byte(input.text, end))
    }
    function focus_input() { input.forceActiveFocus() }
    function clear() {
        known_text = ""
        input.clear()
        root.cleared()
        input.forceActiveFocus()
    }

    Rectangle {
        objectName: "search_field_box"
        anchors.fill: parent
        radius: 8
        color: Palette.colors.search_field_background
        border.width: input.activeFocus ? 2 : 0
        border.color: Palette.colors.accent
    }
    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 8
        Icon {
            objectName: "search_field_magnifier"
            source: "search"
            size: 16
            tint: Palette.colors.text_muted
        }
        Item {
            id: area
            Layout.fillWidth: true
            Layout.fillHeight: true
            TextInput {
                id: input
                objectName: "search_field_input"
                anchors.fill: parent
                verticalAlignment: TextInput.AlignVCenter
                clip: true
                autoScroll: true
                selectByMouse: true
                font.pixelSize: 14
                color: Palette.colors.text_primary
                selectionColor: Palette.colors.accent_fixed
                selectedTextColor: Palette.colors.on_accent
                Accessible.role: Accessible.EditableText
                Accessible.name: root.description !== "" ? root.description : root.placeholder
                onAccepted: root.accepted()
                onTextEdited: {
                    root.known_text = text
                    root.edited(text)
                }
                // Typing reports itself just after this change; whatever is
                // left unreported once it had the chance came from outside.
                onTextChanged: if (text !== root.known_text) Qt.callLater(root.report_outside_change)
            }
            Loader {
                objectName: "search_field_placeholder"
                active: input.text === ""
                // As high as its text, centred where the input's text sits.
                x: input.x
                anchors.verticalCenter: parent.verticalCenter
                width: area.width
                sourceComponent: Text {
                    textFormat: Text.PlainText
                    text: root.placeholder
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    font.pixelSize: 14
                    color: Palette.colors.text_muted
                    Accessible.ignored: true
                }
            }
        }
        Loader {
            active: root.clear_label !== "" && input.text !== ""
            visible: active
            Layout.preferredWidth: 24
            Layout.minimumWidth: 24
            Layout.maximumWidth: 24
            Layout.preferredHeight: 36
            sourceComponent: Item {
                objectName: "search_field_clear"
                width: 24
                height: 36
                Accessible.role: Accessible.Button
                Accessible.name: root.clear_label
                Accessible.onPressAction: root.clear()
                // The hover fill covers the whole cell that takes the click.
                Rectangle {
                    objectName: "search_field_clear_hover"
                    anchors.fill: parent
                    radius: 4
                    color: clear_touch.containsMouse ? Palette.colors.hover_background : "transparent"
                }
                Icon {
                    x: (24 - 14) / 2
                    y: (36 - 14) / 2
                    source: "close"
                    size: 14
                    tint: Palette.colors.text_muted
                }
                MouseArea {
                    id: clear_touch
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.clear()
                }
            }
        }
    }
}
