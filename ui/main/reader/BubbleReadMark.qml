// The green double check under a sent bubble that someone read; its text
// says who, for assistive technology and, while the pointer rests on the
// check, in a small dark bubble above it.
import QtQuick
import Kelvaran.Globals as K
import Kelvaran.Widgets

Item {
    id: root
    objectName: "bubble_read_mark"
    property string mark: ""
    width: 14
    height: 22
    Accessible.role: Accessible.StaticText
    Accessible.name: mark

    Icon {
        y: 4
        name: "check_check"
        size: 14
        tint: K.Palette.colors.success_text
        Accessible.ignored: true
    }
    MouseArea {
        id: hover
        y: 4
        width: 14
        height: 14
        hoverEnabled: true
        acceptedButtons: Qt.NoButton
    }
    // Above the check, its right edge on the check's: the footer stands
    // under the bubble, so the text lies over the bubble rather than over
    // the next message.
    Loader {
        active: hover.containsMouse && root.mark !== ""
        sourceComponent: Rectangle {
            objectName: "bubble_read_tooltip"
            x: root.width - width
            y: -height - 2
            width: tip.width + 8
            height: tip.height + 8
            radius: 4
            color: K.Palette.colors.hint_bubble
            Accessible.ignored: true
            Text {
                id: tip
                objectName: "bubble_read_tooltip_text"
                x: 4
                y: 4
                width: Math.min(implicitWidth, 320)
                text: root.mark
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: K.Palette.colors.on_accent
                Accessible.ignored: true
            }
        }
    }
}
