// The bar under the open message that offers to reply to its sender; a
// click opens the reply in place.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

Rectangle {
    id: root
    objectName: "reply_prompt"
    readonly property string label: SharedTexts.reply_to_prompt_text(Composer.inline_quote, Language.language)
    height: 44
    radius: 16
    border.width: 1
    border.color: Palette.colors.border_strong
    color: touch.containsMouse ? Palette.colors.hover_background : Palette.colors.surface
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: Composer.inline_reply_requested()

    RowLayout {
        x: 16
        width: root.width - 16
        height: 44
        spacing: 8
        Icon {
            size: 15
            source: "pen_line"
            tint: Palette.colors.text_secondary
            Accessible.ignored: true
        }
        Text {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            Layout.preferredHeight: 44
            text: root.label
            font.pointSize: 14 * 0.75
            color: Palette.colors.text_secondary
            elide: Text.ElideRight
            maximumLineCount: 1
            verticalAlignment: Text.AlignVCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: Composer.inline_reply_requested()
    }

    // Reached by Tab, pressed by Space or Return, with the kit's ring while
    // it holds the keyboard; a click leaves the keyboard where it was.
    activeFocusOnTab: enabled
    Keys.onPressed: function(event) {
        if (!KeyPress.presses(event)) return
        event.accepted = true
        Composer.inline_reply_requested()
    }
    Loader {
        anchors.fill: parent
        active: root.activeFocus
        sourceComponent: FocusRing { corner_radius: 16 }
    }
}
