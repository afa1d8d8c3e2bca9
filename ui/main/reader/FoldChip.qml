// A small pill under a message body that shows or hides a folded part of
// it: filled for the quoted text, plain for the signature. It sizes itself
// to its text and leaves the meaning of a click to its owner. The colours
// are the same in both themes: the pill sits on the page, which stays white.
import QtQuick
import Kelvaran.Widgets
import Kelvaran.Globals as K

Item {
    id: root
    property string text: ""
    property string accessible_label: ""
    // The grey filled form, bolder and letter-spaced.
    property bool filled: false
    signal clicked()

    implicitWidth: Math.max(caption.implicitWidth + 14, 28)
    implicitHeight: 20
    width: implicitWidth
    height: 20
    Accessible.role: Accessible.Button
    Accessible.name: accessible_label
    Accessible.onPressAction: root.clicked()

    Rectangle {
        anchors.fill: parent
        radius: root.filled ? 7 : 6
        color: touch.containsMouse ? K.Palette.colors.fold_pill_hover
             : root.filled ? K.Palette.colors.fold_pill_fill : "transparent"
    }
    Text {
        id: caption
        x: (root.width - width) / 2
        y: (root.height - height) / 2
        text: root.text
        textFormat: Text.PlainText
        font.pixelSize: 12
        font.weight: root.filled ? 600 : 400
        font.letterSpacing: root.filled ? 1 : 0
        color: root.filled ? K.Palette.colors.fold_pill_text_strong : K.Palette.colors.fold_pill_text
        Accessible.role: Accessible.StaticText
        Accessible.name: text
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
        sourceComponent: FocusRing { corner_radius: 8 }
    }
}
