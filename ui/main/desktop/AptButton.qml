// A 26-px button of the package-repository offer: secondary (transparent,
// tinted on hover) or primary (sky fill). Dimmed and inert while `busy`.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    id: root
    property string label: ""
    property bool primary: false
    property bool busy: false
    signal clicked()

    implicitWidth: caption.implicitWidth + 20
    implicitHeight: 26
    opacity: busy ? 0.6 : 1.0
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: if (!root.busy) root.clicked()

    Rectangle {
        anchors.fill: parent
        radius: 4
        color: root.primary ? (touch.containsMouse ? Palette.colors.apt_primary_hover : Palette.colors.apt_primary)
                            : (touch.containsMouse ? Palette.colors.apt_hover : "transparent")
    }
    Text {
        id: caption
        textFormat: Text.PlainText
        x: 10
        height: root.height
        verticalAlignment: Text.AlignVCenter
        text: root.label
        color: root.primary ? Palette.colors.on_accent : Palette.colors.apt_text
        font.pixelSize: 12
        font.weight: root.primary ? 700 : 500
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        enabled: !root.busy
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
        if (!root.busy) root.clicked()
    }
    Loader {
        anchors.fill: parent
        active: root.activeFocus
        sourceComponent: FocusRing { corner_radius: 4 }
    }
}
