// A menu row with a check box (0 empty, 1 partly, 2 checked), an optional
// coloured dot, an optional icon and a label cut with an ellipsis.
import Kelvaran.Globals
import QtQuick
import "KeyPress.js" as KeyPress

Item {
    id: root
    property string label: ""
    property string icon: ""
    property int check_state: 0
    property bool show_dot: false
    property color dot_color: "transparent"
    signal activated()

    height: 34
    implicitHeight: height
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: if (enabled) root.activated()
    // Reached by the menu's arrow keys and Tab, pressed by Space or Return;
    // the row that has the keyboard is lit as the pointer lights it.
    activeFocusOnTab: enabled
    Keys.onPressed: function(event) {
        if (!KeyPress.presses(event)) return
        event.accepted = true
        if (root.enabled) root.activated()
    }

    Rectangle {
        x: 4
        width: root.width - 8
        height: root.height
        radius: 6
        color: touch.containsMouse || root.activeFocus ? Palette.colors.hover_background : "transparent"
    }
    Row {
        leftPadding: 14
        rightPadding: 14
        spacing: 10
        height: root.height
        Rectangle {
            objectName: "check_box"
            width: 16
            height: 16
            y: (root.height - 16) / 2
            radius: 4
            border.width: 1
            border.color: root.check_state > 0 ? Palette.colors.accent_fixed : Palette.colors.border_strong
            color: root.check_state > 0 ? Palette.colors.accent_fixed : "transparent"
            // The mark and the dash exist only in their state; any state
            // above 2 fills the box without a mark.
            Loader {
                active: root.check_state === 2
                sourceComponent: Icon {
                    objectName: "check_mark"
                    x: 2
                    y: 2
                    source: "check"
                    size: 12
                    tint: Palette.colors.on_accent
                }
            }
            Loader {
                active: root.check_state === 1
                sourceComponent: Rectangle {
                    objectName: "check_dash"
                    x: 3
                    y: 7
                    width: 8
                    height: 2
                    color: Palette.colors.on_accent
                }
            }
        }
        // The dot and the icon take a cell, and its spacing, only while
        // they exist.
        Loader {
            active: root.show_dot
            visible: active
            y: (root.height - 10) / 2
            sourceComponent: Rectangle {
                objectName: "check_dot"
                width: 10
                height: 10
                radius: 5
                color: root.dot_color
            }
        }
        Loader {
            active: root.icon !== ""
            visible: active
            y: (root.height - 15) / 2
            sourceComponent: Icon {
                objectName: "check_icon"
                source: root.icon
                size: 15
                tint: Palette.colors.text_secondary
            }
        }
        Text {
            objectName: "check_label"
            textFormat: Text.PlainText
            text: root.label
            width: Math.max(0, root.width - 28 - 26 - (root.show_dot ? 20 : 0) - (root.icon !== "" ? 25 : 0))
            height: root.height
            font.pointSize: 13.5 * 0.75
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            color: Palette.colors.text_primary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        hoverEnabled: root.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: root.activated()
    }
}
