// One-line text link in the accent colour, with an optional trailing icon
// and an underline while the pointer is over it.
import Kelvaran.Globals
import QtQuick
import "KeyPress.js" as KeyPress
import QtQuick.Layouts

Item {
    id: root
    property string text: ""
    property string icon: ""
    property color color: Palette.colors.link
    property real font_size: 13
    property bool bold: true
    property bool expandable: false
    property bool expanded: false
    readonly property bool hovered: touch.containsMouse
    signal clicked()

    width: row.implicitWidth
    height: 24
    implicitWidth: row.implicitWidth
    implicitHeight: 24
    // In a layout the link keeps its content's width and its 24 px.
    Layout.minimumWidth: row.implicitWidth
    Layout.preferredWidth: row.implicitWidth
    Layout.maximumWidth: row.implicitWidth
    Layout.minimumHeight: 24
    Layout.maximumHeight: 24
    Accessible.role: Accessible.Button
    Accessible.name: text
    // Qt 6.4 gives a QML item no expanded state: a link that opens and
    // closes something reports its open state as checked.
    Accessible.checkable: expandable
    Accessible.checked: expandable && expanded
    Accessible.onPressAction: if (enabled) root.clicked()
    // Reached by Tab, pressed by Space or Return.
    activeFocusOnTab: enabled
    Keys.onPressed: function(event) {
        if (!KeyPress.presses(event)) return
        event.accepted = true
        if (root.enabled) root.clicked()
    }

    Row {
        id: row
        spacing: 4
        height: 24
        Text {
            textFormat: Text.PlainText
            text: root.text
            height: 24
            verticalAlignment: Text.AlignVCenter
            font.pointSize: (root.font_size) * 0.75
            font.weight: root.bold ? Font.DemiBold : Font.Normal
            color: root.color
            Accessible.ignored: true
        }
        Icon {
            visible: root.icon !== ""
            y: 6
            source: root.icon
            size: 12
            tint: root.color
        }
    }
    Rectangle {
        y: 19
        width: row.implicitWidth
        height: 1
        color: touch.containsMouse ? root.color : "transparent"
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        enabled: root.enabled
        hoverEnabled: root.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
    // The ring exists only while the button holds the keyboard.
    property Item focus_ring: null
    onActiveFocusChanged: KeyPress.follow_focus(root, ring_component)
    Component {
        id: ring_component
        FocusRing { corner_radius: 4 }
    }
}
