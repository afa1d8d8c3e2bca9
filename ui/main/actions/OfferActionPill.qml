// A small pill of an icon and a text, 24 px high, text width + 34 wide,
// in the link colour; the owner decides what its click does.
import QtQuick
import Kelvaran.Globals as K
import Kelvaran.Widgets

Item {
    id: root
    property string icon: ""
    property string text: ""
    property alias label: root.text
    signal clicked()

    width: caption.implicitWidth + 34
    height: 24
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: root.clicked()

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: touch.containsMouse ? K.Palette.colors.hover_background : K.Palette.colors.subtle_background
    }
    Icon {
        x: 8
        y: 6.5
        size: 11
        source: root.icon
        tint: K.Palette.colors.link
        Accessible.ignored: true
    }
    Text {
        id: caption
        x: 23
        // The row's rest after its 8 px of right padding.
        width: Math.max(0, root.width - 23 - 8)
        height: 24
        verticalAlignment: Text.AlignVCenter
        text: root.text
        textFormat: Text.PlainText
        font.pointSize: 11.5 * 0.75
        font.weight: Font.DemiBold
        color: K.Palette.colors.link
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
        sourceComponent: FocusRing { corner_radius: 12 }
    }
}
