// One of several exclusive options: a round mark and a label, 30 px high.
// The owner sets `checked`; a click only reports the choice.
import Kelvaran.Globals
import QtQuick
import "KeyPress.js" as KeyPress
import QtQuick.Layouts

Item {
    id: root
    property bool checked: false
    property string text: ""
    signal clicked()

    implicitWidth: 32 + label.implicitWidth
    implicitHeight: 30
    height: 30
    // In a layout: always 30 px high, and never narrower than the mark with
    // its paddings (the label takes whatever is left).
    Layout.minimumWidth: 32
    Layout.minimumHeight: 30
    Layout.maximumHeight: 30
    Accessible.role: Accessible.RadioButton
    Accessible.name: text
    Accessible.checkable: true
    Accessible.checked: checked
    Accessible.onPressAction: if (enabled) root.clicked()

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: touch.containsMouse ? Palette.colors.hover_background : "transparent"
    }
    Rectangle {
        x: 4
        y: 6
        width: 18
        height: 18
        radius: 9
        color: Palette.colors.surface
        border.width: root.checked ? 5 : 1.5
        border.color: root.checked ? Palette.colors.accent_fixed : Palette.colors.border_strong
    }
    Text {
        id: label
        textFormat: Text.PlainText
        x: 32
        width: Math.max(0, root.width - 32)
        height: 30
        text: root.text
        verticalAlignment: Text.AlignVCenter
        font.pointSize: 13.5 * 0.75
        color: Palette.colors.text_primary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        enabled: root.enabled
        hoverEnabled: root.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }

    // Reached by Tab, pressed by Space or Return, with the kit's ring while
    // it holds the keyboard; a click leaves the keyboard where it was.
    activeFocusOnTab: enabled
    Keys.onPressed: function(event) {
        if (!KeyPress.presses(event)) return
        event.accepted = true
        if (enabled) root.clicked()
    }
    Loader {
        anchors.fill: parent
        active: root.activeFocus
        sourceComponent: FocusRing { corner_radius: 6 }
    }
}
