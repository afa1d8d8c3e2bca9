// The on/off switch of a setting line: a 44 x 28 touch area holding the
// track and the white knob. It has no state of its own: a click, or the
// accessible press or toggle action, reports the opposite of `checked`,
// and the page moves it once the change is stored. While not `enabled`
// it reports nothing (the row fades it).
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    property bool checked: false
    property string accessible_label: ""
    signal toggled(bool on)

    function activate() { if (root.enabled) root.toggled(!root.checked) }

    implicitWidth: 44
    implicitHeight: 28

    Accessible.role: Accessible.CheckBox
    Accessible.name: root.accessible_label
    Accessible.checkable: true
    Accessible.checked: root.checked
    Accessible.onPressAction: root.activate()
    Accessible.onToggleAction: root.activate()

    Rectangle {
        objectName: "switch_track"
        x: 2
        y: 2
        width: 40
        height: 24
        radius: 12
        color: root.checked ? Palette.colors.accent_fixed : Palette.colors.disabled
        Shadow {
            x: knob.x
            y: knob.y
            width: 20
            height: 20
            radius: 10
            blur: 2
            color: Palette.colors.dialog_shadow
        }
        Rectangle {
            id: knob
            x: root.checked ? 18 : 2
            y: 2
            width: 20
            height: 20
            radius: 10
            color: Palette.colors.on_accent
        }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.activate()
    }
}
