// One 34-px row of a popup menu: optional icon, label, optional muted hint
// at the right end. The row only reports the click; its menu acts on it.
import Kelvaran.Globals
import QtQuick
import "KeyPress.js" as KeyPress

Item {
    id: root
    property string text: ""
    property string secondary_text: ""
    // The hint text of a menu row is the same part under its other name.
    property alias hint: root.secondary_text
    property alias trailing_text: root.secondary_text
    property string icon: ""
    property bool danger: false
    signal clicked()

    implicitHeight: 34
    implicitWidth: 28 + (icon !== "" ? 26 : 0) + label.implicitWidth + (hint_part.active ? hint_part.width + 10 : 0)
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (enabled) root.clicked()
    // Reached by the menu's arrow keys and Tab, pressed by Space or Return;
    // the row that has the keyboard is lit as the pointer lights it.
    activeFocusOnTab: enabled
    Keys.onPressed: function(event) {
        if (!KeyPress.presses(event)) return
        event.accepted = true
        if (root.enabled) root.clicked()
    }

    Rectangle {
        x: 4
        width: root.width - 8
        height: 34
        radius: 6
        color: touch.containsMouse || root.activeFocus ? Palette.colors.hover_background : "transparent"
    }

    Row {
        id: row
        leftPadding: 14
        rightPadding: 14
        spacing: 10
        height: 34

        Loader {
            active: root.icon !== ""
            visible: active
            y: 9
            width: 16
            height: 16
            sourceComponent: Icon {
                source: root.icon
                size: 16
                tint: root.danger ? Palette.colors.menu_danger : Palette.colors.text_secondary
            }
        }
        Text {
            id: label
            textFormat: Text.PlainText
            text: root.text
            width: Math.max(0, root.width - 28 - (root.icon !== "" ? 26 : 0) - (hint_part.active ? hint_part.width + 10 : 0))
            height: 34
            font.pointSize: 13.5 * 0.75
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            color: root.danger ? Palette.colors.menu_danger : Palette.colors.text_primary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Loader {
            id: hint_part
            active: root.secondary_text !== ""
            visible: active
            height: 34
            sourceComponent: MenuItemHint { hint: root.secondary_text }
        }
    }

    MouseArea {
        id: touch
        anchors.fill: parent
        hoverEnabled: root.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
}
