// The event form's "All day" box: an 18 px square with its label. A click
// or the accessibility press asks for the other state.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    id: root
    property bool checked: false
    property string label: ""
    signal toggled(bool checked)
    implicitWidth: 18 + 10 + caption.implicitWidth
    implicitHeight: Math.max(24, caption.implicitHeight)
    Accessible.role: Accessible.CheckBox
    Accessible.name: label
    Accessible.checkable: true
    Accessible.checked: checked
    Accessible.onPressAction: root.flip()
    Accessible.onToggleAction: root.flip()

    // The owner writes the new state back: the box keeps its binding.
    function flip() { root.toggled(!root.checked) }

    Rectangle {
        objectName: "all_day_box"
        anchors.verticalCenter: parent.verticalCenter
        width: 18
        height: 18
        radius: 4
        color: root.checked ? Palette.colors.accent : Palette.colors.surface
        border.width: root.checked ? 0 : 1.5
        border.color: Palette.colors.border_input
        Icon {
            anchors.centerIn: parent
            visible: root.checked
            name: "check"
            size: 14
            tint: Palette.colors.on_accent
        }
    }
    Text {
        id: caption
        x: 18 + 10
        anchors.verticalCenter: parent.verticalCenter
        text: root.label
        textFormat: Text.PlainText
        font.pointSize: 13.5 * 0.75
        color: Palette.colors.text_primary
        Accessible.ignored: true
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.flip()
    }
}
