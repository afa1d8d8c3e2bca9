// The list pane's check-mail button: a click checks once (or stops
// following live), a right-button press starts or stops following the
// folder live. While live it turns green, its arrows turn and a green dot
// sits in its corner; while messages load and it is not live it shows the
// loader arc. It has no visible text: `label` and `hint` (also
// `description`) reach the user through assistive technology.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    id: root
    property bool live: false
    property bool checking: false
    signal toggle_live()
    signal refresh()

    readonly property string label: live ? SharedTexts.stop_live_label(Language.language)
                                         : SharedTexts.check_mail_label(Language.language)
    readonly property string hint: live ? SharedTexts.live_follow_hint(Language.language)
                                        : SharedTexts.check_mail_hint(Language.language)
    readonly property alias description: root.hint
    function click() {
        if (live) root.toggle_live()
        else root.refresh()
    }

    implicitWidth: 34
    implicitHeight: 34
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.description: hint
    Accessible.onPressAction: root.click()

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: touch.containsMouse ? Palette.colors.hover_background : "transparent"
    }
    Item {
        id: turning
        x: 8
        y: 8
        width: 18
        height: 18
        Icon {
            objectName: "check_mail_icon"
            source: root.checking && !root.live ? "spinner" : "refresh"
            size: 18
            tint: root.live ? Palette.colors.live_tint : Palette.colors.text_secondary
        }
        RotationAnimation on rotation {
            running: root.live
            from: 0
            to: 360
            duration: 2600
            loops: Animation.Infinite
        }
        Binding on rotation {
            when: !root.live
            value: 0
        }
    }
    // The green dot of a folder followed live, cut out of the arrows by a
    // ring in the surface colour.
    component LiveDot: Rectangle {
        width: 8
        height: 8
        radius: 4
        color: Palette.colors.live_dot
        border.width: 2
        border.color: Palette.colors.surface
    }
    LiveDot {
        objectName: "live_dot"
        visible: root.live
        x: 23
        y: 4
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onPressed: function(mouse) {
            if (mouse.button === Qt.RightButton) root.toggle_live()
        }
        onClicked: function(mouse) {
            if (mouse.button === Qt.LeftButton) root.click()
        }
    }

    // Reached by Tab, pressed by Space or Return, with the kit's ring while
    // it holds the keyboard; a click leaves the keyboard where it was.
    activeFocusOnTab: enabled
    Keys.onPressed: function(event) {
        if (!KeyPress.presses(event)) return
        event.accepted = true
        root.click()
    }
    Loader {
        anchors.fill: parent
        active: root.activeFocus
        sourceComponent: FocusRing { corner_radius: 8 }
    }
}
