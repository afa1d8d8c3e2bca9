// A navigation line of a settings card: a divider across its top (none
// for the first line of its card), the title with an optional description,
// and at the right a value before a chevron. The whole line is one button.
import Kelvaran.Globals
import QtQuick
import "KeyPress.js" as KeyPress
import Kelvaran.Widgets

Item {
    id: root
    property string title: ""
    property string description: ""
    property string value: ""
    property bool first: false
    // True for the card's top line: the hover fill follows the card's rounded
    // top corners. A line without a divider further down its card (after
    // blocks that draw none) keeps a square fill.
    property bool opens_card: first
    // True for the last line of a card: the hover fill ends in the card's
    // rounded corners (12 less its 1 px border) instead of painting square
    // ones over them.
    property bool ends_card: false
    signal clicked()

    width: parent ? parent.width : implicitWidth
    implicitWidth: 420
    implicitHeight: divider.height + line.height

    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.onPressAction: root.clicked()

    Rectangle {
        id: divider
        width: root.width
        height: root.first ? 0 : 1
        visible: !root.first
        color: Palette.colors.border_subtle
    }
    CornerFill {
        objectName: "link_row_hover"
        y: line.y
        width: root.width
        height: line.height
        // Rounded where the line meets the card's outline: at the bottom
        // when it ends the card, at the top when it opens it.
        corner_radius: root.ends_card || root.opens_card ? 11 : 0
        round_top: root.opens_card
        round_bottom: root.ends_card
        color: touch.containsMouse ? Palette.colors.hover_background : "transparent"
    }
    Item {
        id: line
        y: divider.height
        width: root.width
        height: Math.max(52, texts.implicitHeight + 16)
        SettingRow {
            id: texts
            objectName: "link_row_texts"
            x: 16
            y: 8
            // 16 px in from the left, 12 before the value and the chevron,
            // which end 12 px in from the right, 12 apart.
            width: Math.max(0, root.width - 16 - 12 - 12 - trailing.width)
            height: line.height - 16
            title: root.title
            description: root.description
        }
        Row {
            id: trailing
            x: root.width - 12 - width
            height: line.height
            spacing: 12
            Text {
                objectName: "link_row_value"
                anchors.verticalCenter: parent.verticalCenter
                text: root.value
                visible: root.value !== ""
                textFormat: Text.PlainText
                font: Fonts.font("Nunito", 13.5, 600)
                color: Palette.colors.text_secondary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Icon {
                objectName: "link_row_chevron"
                anchors.verticalCenter: parent.verticalCenter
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
    }

    // Reached by Tab, pressed by Space or Return, with the kit's ring while
    // it holds the keyboard; a click leaves the keyboard where it was.
    activeFocusOnTab: enabled
    Keys.onPressed: function(event) {
        if (!KeyPress.presses(event)) return
        event.accepted = true
        if (root.enabled) root.clicked()
    }
    property Item focus_ring: null
    onActiveFocusChanged: KeyPress.follow_focus(root, ring_component)
    Component {
        id: ring_component
        FocusRing { corner_radius: 0 }
    }
}
