// The rounded background behind a conversation's message count; as large
// as the count's cell, which gives the number 12 px of room and at least 20.
import Kelvaran.Globals
import QtQuick

Rectangle {
    anchors.fill: parent
    radius: 9
    color: Palette.colors.subtle_background
}
