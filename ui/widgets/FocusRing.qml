// The ring a control wears while it holds the keyboard: 2 px in the accent
// colour, 2 px outside the control's edge, following its corner radius. A
// control takes the keyboard by Tab only (a click leaves it where it was),
// so the ring shows only to someone moving with the keyboard.
import Kelvaran.Globals
import QtQuick

Rectangle {
    property real corner_radius: 8
    anchors.fill: parent
    anchors.margins: -4
    radius: corner_radius + 4
    color: "transparent"
    border.width: 2
    border.color: Palette.colors.accent_fixed
    Accessible.ignored: true
}
