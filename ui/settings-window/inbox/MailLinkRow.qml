// A setting line that leads to another page: the title block on the left,
// a muted value and a chevron on the right; the whole line is the button,
// reached by Tab and pressed by Space or Return with the kit's ring.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    id: root
    property string title: ""
    property string description: ""
    property string value: ""
    property bool divider: true
    // True for the last line of a card: the hover fill ends in the card's
    // rounded corners (12 less its 1 px border) instead of painting square
    // ones over them.
    property bool ends_card: false
    signal clicked()

    width: parent ? parent.width : implicitWidth
    implicitWidth: 420
    implicitHeight: (divider ? 1 : 0) + line.height
    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.onPressAction: root.clicked()
    activeFocusOnTab: enabled
    Keys.onPressed: function(event) {
        const plain = (event.modifiers & ~Qt.KeypadModifier) === Qt.NoModifier
        if (!plain || (event.key !== Qt.Key_Space && event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)) return
        event.accepted = true
        root.clicked()
    }

    Rectangle {
        width: root.width
        height: root.divider ? 1 : 0
        color: Palette.colors.border_subtle
    }
    CornerFill {
        y: line.y
        width: root.width
        height: line.height
        // Rounded where the line meets the card's outline: at the bottom
        // when it ends the card, at the top when it opens it (no divider).
        corner_radius: root.ends_card || !root.divider ? 11 : 0
        round_top: !root.divider
        round_bottom: root.ends_card
        color: touch.containsMouse ? Palette.colors.hover_background : "transparent"
    }
    Item {
        id: line
        y: root.divider ? 1 : 0
        width: root.width
        height: Math.max(52, setting.implicitHeight + 16)
        SettingRow {
            id: setting
            x: 16
            y: 8
            width: Math.max(0, root.width - 32 - 12 - value_text.implicitWidth - 6 - 16)
            height: line.height - 16
            title: root.title
            description: root.description
        }
        Text {
            id: value_text
            objectName: "link_row_value"
            x: chevron.x - 6 - implicitWidth
            height: line.height
            verticalAlignment: Text.AlignVCenter
            visible: root.value !== ""
            text: root.value
            textFormat: Text.PlainText
            font: Fonts.font("Nunito", 13.5, 500)
            color: Palette.colors.text_muted
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Icon {
            id: chevron
            x: root.width - 16 - 16
            y: (line.height - 16) / 2
            source: "chevron_right"
            size: 16
            tint: Palette.colors.text_muted
        }
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
    // The ring exists only while the line holds the keyboard.
    Loader {
        anchors.fill: parent
        active: root.activeFocus
        sourceComponent: FocusRing { corner_radius: 0 }
    }
}
