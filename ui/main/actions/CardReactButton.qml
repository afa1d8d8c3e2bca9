// The card's way to react: a small round button on the card's top edge,
// right-aligned under where the reactions open, shown while the pointer is
// over the card or over the button itself.
import QtQuick
import Kelvaran.Globals as K
import Kelvaran.Widgets

Item {
    id: root
    objectName: "card_react_button"
    readonly property bool hovered: touch.containsMouse
    signal clicked()

    width: 32
    height: 32
    Accessible.role: Accessible.Button
    Accessible.name: K.ActionTexts.react_label(K.Language.language)
    Accessible.onPressAction: root.clicked()

    K.Shadow {
        y: 2
        width: parent.width
        height: parent.height
        radius: 16
        blur: 8
        color: K.Palette.colors.shadow
    }
    Rectangle {
        anchors.fill: parent
        radius: 16
        border.width: 1
        border.color: K.Palette.colors.border_subtle
        color: touch.containsMouse ? K.Palette.colors.hover_background : K.Palette.colors.surface
    }
    Icon {
        x: 8
        y: 8
        size: 16
        source: "smile_plus"
        tint: K.Palette.colors.text_secondary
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
        sourceComponent: FocusRing { corner_radius: 16 }
    }
}
