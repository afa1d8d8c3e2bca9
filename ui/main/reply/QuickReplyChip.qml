// One quick reply of the inline reply: a pill with the text, from 72 to
// 280 px wide; a click hands its position in the list to the logic.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets
import QtQuick.Layouts

Rectangle {
    id: chip
    objectName: "quick_reply_chip"
    required property int index
    required property string text
    readonly property string reply_text: text
    Layout.minimumWidth: 72
    Layout.maximumWidth: 280
    Layout.preferredWidth: chip_text.implicitWidth + 24
    Layout.preferredHeight: 32
    Layout.minimumHeight: 32
    Layout.maximumHeight: 32
    radius: 16
    border.width: 1
    border.color: Palette.colors.border_strong
    color: touch.containsMouse ? Palette.colors.hover_background : "transparent"
    Accessible.role: Accessible.Button
    Accessible.name: reply_text
    Accessible.onPressAction: Composer.quick_reply_chosen(chip.index)

    Text {
        id: chip_text
        textFormat: Text.PlainText
        x: 12
        width: chip.width - 24
        y: (32 - height) / 2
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
        sourceComponent: FocusRing { corner_radius: 16 }
    }
}
