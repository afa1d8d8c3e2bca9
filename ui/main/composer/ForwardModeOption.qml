// One segment of the forward-mode switch, in the selector's order (the
// text, then the attachment): selected while the published mode is its
// own; a click asks for that mode and leaves the selection to the
// application's answer.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    id: segment
    objectName: "forward_mode_option"
    required property int index
    required property string modelData
    readonly property int mode: index === 0 ? ForwardMode.Inline : ForwardMode.Attachment
    readonly property bool selected: Composer.forward_mode === mode
    readonly property color fill: selected ? Palette.colors.accent_fixed
           : touch.containsMouse ? Palette.colors.hover_background : Palette.colors.surface
    height: 30
    Accessible.role: Accessible.RadioButton
    Accessible.name: modelData
    Accessible.checkable: true
    Accessible.checked: selected
    Accessible.onPressAction: Composer.forward_mode_chosen(mode)
    // Drawn inside the frame's 1-px border, rounded at
    // the frame's corners only.
    Rectangle {
        x: segment.index === 0 ? 1 : 0
        y: 1
        width: segment.width - 1
        height: 28
        radius: 7
        color: segment.fill
    }
    Rectangle {
        x: segment.index === 0 ? segment.width - 8 : 0
        y: 1
        width: 8
        height: 28
        color: segment.fill
    }
    Text {
        id: option_text
        objectName: "forward_mode_option_label"
        textFormat: Text.PlainText
        x: (segment.width - width) / 2
        y: (30 - height) / 2
        text: segment.modelData
        font.pointSize: 13 * 0.75
        font.weight: Font.Bold
        color: segment.selected ? Palette.colors.on_accent : Palette.colors.text_primary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: Composer.forward_mode_chosen(segment.mode)
    }

    // Reached by Tab, pressed by Space or Return, with the kit's ring while
    // it holds the keyboard; a click leaves the keyboard where it was.
    activeFocusOnTab: enabled
    Keys.onPressed: function(event) {
        if (!KeyPress.presses(event)) return
        event.accepted = true
        Composer.forward_mode_chosen(mode)
    }
    Loader {
        anchors.fill: parent
        active: segment.activeFocus
        sourceComponent: FocusRing { corner_radius: 7 }
    }
}
