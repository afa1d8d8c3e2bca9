// One security fact of a message in a coloured pill: green, amber, red or
// blue by its level, a status icon and a short bold title. A click (or the
// accessibility default action) is the embedding row's to answer.
import Kelvaran.Globals
import Kelvaran.Widgets
import QtQuick

Item {
    id: root
    // 1 warning, 2 invalid, 3 encrypted; any other value verified.
    property int badge_level: 0
    property string badge_title: ""
    // What a click opens, told after the title to assistive technology.
    property string badge_detail: ""
    readonly property string badge_description: badge_detail === "" ? badge_title
                                                 : badge_title + " \u2014 " + badge_detail
    property string icon: badge_level === 1 ? "shield_alert" : badge_level === 2 ? "shield_x"
                          : badge_level === 3 ? "lock" : "shield_check"
    signal clicked()

    readonly property color fill: Palette.badge_background_color(badge_level, Palette.dark)
    readonly property color ink: Palette.badge_text_color(badge_level, Palette.dark)

    implicitWidth: caption.implicitWidth + 39
    implicitHeight: 26
    width: implicitWidth
    height: 26
    Accessible.role: Accessible.Button
    Accessible.name: badge_description
    Accessible.onPressAction: root.clicked()

    Rectangle {
        objectName: "badge_background"
        anchors.fill: parent
        radius: 13
        color: root.fill
        border.width: touch.containsMouse ? 1 : 0
        border.color: root.ink
    }
    Icon {
        x: 10
        y: 6.5
        source: root.icon
        size: 13
        tint: root.ink
        Accessible.ignored: true
    }
    Text {
        id: caption
        x: 29
        height: 26
        text: root.badge_title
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

    // Reached by Tab, pressed by Space or Return, with the kit's ring while
    // it holds the keyboard; a click leaves the keyboard where it was.
    activeFocusOnTab: enabled
    Keys.onPressed: function(event) {
        if (!KeyPress.presses(event)) return
        event.accepted = true
        root.clicked()
    }
    Loader {
        anchors.fill: parent
        active: root.activeFocus
        sourceComponent: FocusRing { corner_radius: 13 }
    }
}
