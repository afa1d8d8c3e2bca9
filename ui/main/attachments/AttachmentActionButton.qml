// A 32 × 32 icon button of an attachment row: a 15-px icon, a hover
// background, half opacity while disabled; its label is its accessible name
// and, once the pointer rests on it, its tooltip.
import QtQuick
import Kelvaran.Globals as K
import Kelvaran.Widgets

Item {
    id: root
    property string icon: ""
    property string label: ""
    signal clicked()
    // The pointer has rested on the button long enough for its tooltip.
    readonly property bool tooltip_shown: tip_delay.elapsed && touch.containsMouse && root.enabled && label !== ""

    width: 32
    height: 32
    opacity: enabled ? 1 : 0.5
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: if (root.enabled) root.clicked()

    Rectangle {
        anchors.fill: parent
        radius: 4
        color: touch.containsMouse && root.enabled ? K.Palette.colors.hover_background : "transparent"
    }
    Icon {
        x: 8.5
        y: 8.5
        source: root.icon
        size: 15
        tint: root.enabled ? K.Palette.colors.text_secondary : K.Palette.colors.text_muted
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        enabled: root.enabled
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
        onContainsMouseChanged: {
            tip_delay.elapsed = false
            if (containsMouse) tip_delay.restart()
            else tip_delay.stop()
        }
    }
    Timer {
        id: tip_delay
        property bool elapsed: false
        interval: 500
        onTriggered: elapsed = true
    }
    // Over the button, its right edge on the button's: the buttons sit at
    // the right end of the row, and what lies above was drawn before, so
    // nothing covers the bubble.
    Loader {
        active: root.tooltip_shown
        z: 10
        sourceComponent: Rectangle {
            objectName: "attachment_tooltip"
            x: root.width - width
            y: -height - 4
            width: tip.implicitWidth + 16
            height: 24
            radius: 4
            color: K.Palette.colors.hint_bubble
            Text {
                id: tip
                x: 8
                height: 24
                verticalAlignment: Text.AlignVCenter
                text: root.label
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: K.Palette.colors.on_accent
                Accessible.ignored: true
            }
        }
    }
}
