// One quick reply under the composer's body: a rounded chip with the
// text, cut at 260 px; a click hands the chip's position in the list to
// the application.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Rectangle {
    id: chip
    objectName: "composer_quick_reply_chip"
    required property int index
    // The quick-reply text.
    property string reply_text: ""
    readonly property real chip_width: Math.min(chip_text.implicitWidth + 24, 260)
    radius: 15
    border.width: 1
    border.color: Palette.colors.border_strong
    color: touch.containsMouse ? Palette.colors.hover_background : "transparent"
    // Read out as its text; assistive technology can still press it.
    Accessible.role: Accessible.StaticText
    Accessible.name: chip.reply_text
    Accessible.onPressAction: Composer.quick_reply_chosen(chip.index)

    Text {
        id: chip_text
        textFormat: Text.PlainText
        x: 12
        width: chip.width - 24
        y: (30 - height) / 2
        text: chip.reply_text
        font.pointSize: 13 * 0.75
        color: Palette.colors.text_primary
        elide: Text.ElideRight
        maximumLineCount: 1
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: Composer.quick_reply_chosen(chip.index)
    }

    // Reached by Tab, pressed by Space or Return, with the kit's ring while
    // it holds the keyboard; a click leaves the keyboard where it was.
    activeFocusOnTab: enabled
    Keys.onPressed: function(event) {
        if (!KeyPress.presses(event)) return
        event.accepted = true
        Composer.quick_reply_chosen(chip.index)
    }
    Loader {
        anchors.fill: parent
        active: chip.activeFocus
        sourceComponent: FocusRing { corner_radius: 15 }
    }
}
