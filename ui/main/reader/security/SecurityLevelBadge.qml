// One security fact of a message in a coloured pill: green, amber, red or
// blue by its kind, a status icon and a short bold text. A click (or the
// accessibility default action) is the embedding row's to answer.
import Kelvaran.Globals
import Kelvaran.Widgets
import QtQuick

Item {
    id: root
    property string summary: ""
    // 1 warning, 2 failure, 3 information (encryption); anything else good.
    property int kind: 0
    property string icon: kind === 1 ? "shield_alert" : kind === 2 ? "shield_x" : kind === 3 ? "lock" : "shield_check"
    // What a click opens, after the summary for assistive technology.
    property string label: ""
    signal clicked()

    readonly property color fill: kind === 1 ? Palette.colors.badge_background_1
                                  : kind === 2 ? Palette.colors.badge_background_2
                                  : kind === 3 ? Palette.colors.badge_background_3 : Palette.colors.badge_background_0
    readonly property color ink: kind === 1 ? Palette.colors.badge_text_1
                                 : kind === 2 ? Palette.colors.badge_text_2
                                 : kind === 3 ? Palette.colors.badge_text_3 : Palette.colors.badge_text_0

    implicitWidth: caption.implicitWidth + 39
    implicitHeight: 26
    width: implicitWidth
    height: 26
    Accessible.role: Accessible.Button
    Accessible.name: label === "" ? summary : summary + " \u2014 " + label
    Accessible.onPressAction: root.clicked()

    Rectangle {
        anchors.fill: parent
        radius: 13
        color: root.fill
        border.width: touch.containsMouse ? 1 : 0
        border.color: root.ink
    }
    Icon {
        x: 10
        y: 6.5
        name: root.icon
        size: 13
        tint: root.ink
        Accessible.ignored: true
    }
    Text {
        id: caption
        x: 29
        height: 26
        text: root.summary
        textFormat: Text.PlainText
        verticalAlignment: Text.AlignVCenter
        // 12.5 px: a fractional size goes through the point size.
        font.pointSize: 12.5 * 0.75
        font.weight: Font.DemiBold
        color: root.ink
        Accessible.ignored: true
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
}
