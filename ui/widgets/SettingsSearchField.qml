// The settings search box drawn for the dark sidebar: a magnifier, the
// placeholder while empty, the typed text and a clear button while there
// is text. `edited` follows every change the user makes; `cleared` follows
// the clear button, which empties the text first.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts

Item {
    id: root
    property string text: ""
    property string placeholder: SettingsStrings.search_settings(Language.language)
    readonly property bool input_focused: input.activeFocus
    readonly property Item input_item: input
    signal edited(string text)
    signal cleared()

    implicitHeight: 40

    Rectangle {
        objectName: "search_surface"
        anchors.fill: parent
        radius: 12
        color: Palette.colors.navigation_field
        border.width: input.activeFocus ? 2 : 1
        border.color: input.activeFocus ? Palette.colors.accent : Palette.colors.navigation_field
    }
    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 6
        spacing: 8
        Icon {
            Layout.alignment: Qt.AlignVCenter
            source: "search"
            size: 16
            tint: Palette.colors.navigation_icon
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Loader {
                objectName: "search_placeholder"
                anchors.fill: parent
                active: root.text === ""
                sourceComponent: Text {
                    text: root.placeholder
                    textFormat: Text.PlainText
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    font.pixelSize: 14
                    color: Palette.colors.navigation_icon
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
            TextInput {
                id: input
                objectName: "search_input"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: root.text
                clip: true
                font.pixelSize: 14
                color: Palette.colors.navigation_text
                selectionColor: Palette.colors.accent
                selectedTextColor: Palette.colors.on_accent
                selectByMouse: true
                Accessible.role: Accessible.EditableText
                Accessible.name: root.placeholder
                // Any change that does not come from the field's own text
                // is the user's: typed, or set by an assistive technology's
                // set-value action, which writes the input directly and
                // does not count as typing for the toolkit.
                onTextChanged: {
                    if (text === root.text) return
                    root.text = text
                    root.edited(text)
                }
            }
        }
        Loader {
            objectName: "search_clear"
            active: root.text !== ""
            visible: active
            Layout.alignment: Qt.AlignVCenter
            Layout.preferredWidth: 28
            Layout.minimumWidth: 28
            Layout.maximumWidth: 28
            Layout.preferredHeight: 28
            sourceComponent: Item {
                width: 28
                height: 28
                Accessible.role: Accessible.Button
                Accessible.name: SharedTexts.clear_search_label(Language.language)
                Accessible.onPressAction: root.clear()
                Icon {
                    x: (28 - 15) / 2
                    y: (28 - 15) / 2
                    source: "close"
                    size: 15
                    tint: Palette.colors.navigation_icon
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.clear()
                }
            }
        }
    }

    // Empties the field through its own text, which the input follows: an
    // assignment to the input would cut it off from every later change the
    // window makes (an Escape, a chosen result).
    function clear() {
        root.text = ""
        root.cleared()
    }
    function focus_input() { input.forceActiveFocus() }
}
