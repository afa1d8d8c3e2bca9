// The small picture of an address, in the accounts list and in the
// inbox-group editor: a rounded square in the address's colour with its
// initials in white. Radius and type scale with `size`.
import Kelvaran.Globals
import QtQuick

Rectangle {
    id: badge
    property real size: 34
    property string initials: ""
    width: size
    height: size
    radius: 0.28 * size
    // The address's colour, set by the owner.
    color: "transparent"
    property alias badge_color: badge.color
    Accessible.ignored: true
    Text {
        textFormat: Text.PlainText
        anchors.centerIn: parent
        text: badge.initials
        color: Palette.colors.on_accent
        font.pointSize: Math.max(1, 0.36 * badge.size * 0.75)
        font.weight: Font.Bold
        Accessible.ignored: true
    }
}
