// A person's round badge: a filled circle with white initials, cut to the
// circle. `text` is the same initials under the name other views use.
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    property real size: 36
    property color color: Palette.colors.accent_fixed
    property string initials: ""
    property alias text: root.initials

    width: size
    height: size

    Rectangle {
        anchors.fill: parent
        radius: root.size / 2
        color: root.color
        clip: true
        Text {
            textFormat: Text.PlainText
            text: root.initials
            x: (root.size - width) / 2
            y: (root.size - height) / 2
            color: Palette.colors.on_accent
            font.pointSize: (Math.max(1, root.size * 0.36)) * 0.75
            font.weight: Font.DemiBold
            Accessible.ignored: true
        }
    }
}
