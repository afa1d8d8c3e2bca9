// The outlined push button of the settings window: a 32 px rounded box
// with a centred label, an optional leading icon and a primary look, the
// label, icon and border in rose, for the action a question asks for;
// half transparent and inert while disabled.
import Kelvaran.Globals
import QtQuick
import "KeyPress.js" as KeyPress
import QtQuick.Layouts

Item {
    id: root
    property string text: ""
    property string icon: ""
    property bool primary: false
    // Other names of the primary look: the action asks for care, often
    // because it deletes something.
    property alias danger: root.primary
    property alias destructive: root.primary
    readonly property bool has_icon: icon !== ""
    readonly property color caption_color: primary ? Palette.colors.danger : Palette.colors.text_primary
    signal clicked()

    implicitWidth: 12 + (has_icon ? 15 + 6 : 0) + label.implicitWidth + 12
    implicitHeight: 32
    height: 32
    opacity: enabled ? 1 : 0.5
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (root.enabled) root.clicked()

    Rectangle {
        anchors.fill: parent
        radius: 8
        border.width: 1
        border.color: root.primary ? Palette.colors.danger_border : Palette.colors.border_strong
        color: touch.containsMouse && root.enabled ? Palette.colors.hover_background : Palette.colors.surface
    }
    RowLayout {
        anchors.centerIn: parent
        spacing: 6
        Loader {
            active: root.has_icon
            visible: active
            Layout.alignment: Qt.AlignVCenter
            sourceComponent: Icon {
                source: root.icon
                size: 15
                tint: root.caption_color
            }
        }
        Text {
            id: label
            Layout.alignment: Qt.AlignVCenter
            text: root.text
            textFormat: Text.PlainText
            font: Fonts.font("Nunito", 13.5, 600)
            color: root.caption_color
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        enabled: root.enabled
        hoverEnabled: root.enabled
        cursorShape: root.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: root.clicked()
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
        FocusRing { corner_radius: 8 }
    }
}
