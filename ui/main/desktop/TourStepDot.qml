// One dot of the tour's step row: long and in the accent colour for the
// step shown, short and muted for the others; the length change slides the
// dots that follow.
import Kelvaran.Globals
import QtQuick

Rectangle {
    property bool current: false
    width: current ? 24 : 6
    height: 6
    radius: 3
    color: current ? Palette.colors.accent_fixed : Palette.colors.border_strong
    Behavior on width { NumberAnimation { duration: 150; easing.type: Easing.Linear } }
}
