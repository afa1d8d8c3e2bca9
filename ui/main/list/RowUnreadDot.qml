// The accent dot left of an unread row's avatar.
import Kelvaran.Globals
import QtQuick

Rectangle {
    x: 7
    y: 22
    width: 8
    height: 8
    radius: 4
    color: Palette.colors.accent_fixed
}
