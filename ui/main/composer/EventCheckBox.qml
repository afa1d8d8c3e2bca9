// The event form's "All day" box: a 16 px square with its label. A click
// or the accessibility press asks for the other state.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    id: root
    property bool checked: false
    property string label: ""
    signal toggled(bool checked)
    implicitWidth: 16 + 6 + caption.implicitWidth
    implicitHeight: 24
    Accessible.role: Accessible.CheckBox
    Accessible.name: label
    Accessible.checkable: true
    Accessible.checked: checked
    Accessible.onPressAction: root.flip()
    Accessible.onToggleAction: root.flip()

    // The owner writes the new state back: the box keeps its binding.
    function flip() { root.toggled(!root.checked) }

    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: 16
        height: 16
        radius: 4
        color: root.checked ? Palette.colors.accent : Palette.colors.surface
        border.width: root.checked ? 0 : 1
        border.color: Palette.colors.border_strong
        Icon {
            anchors.centerIn: parent
            visible: root.checked
            name: "check"
            size: 12
            tint: Palette.colors.on_accent
        }
    }
    Text {
        id: caption
        x: 22
        anchors.verticalCenter: parent.verticalCenter
        text: root.label
        textFormat: Text.PlainText
        font.pixelSize: 13
        color: Palette.colors.text_primary
        Accessible.ignored: true
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.flip()
    }
}
