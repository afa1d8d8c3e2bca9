// The compose button's narrow segment: a chevron that opens the chooser of
// a new mail or a new event just below it. One chooser at a time: opening
// it again first closes the one open. `popup_id` names the open chooser
// (each opening takes the next number), 0 while none is open.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    id: root
    objectName: "chooser_segment"
    property string label: SidebarTexts.compose_choose_label(Language.language)
    property int popup_id: 0
    // The open chooser itself, and how many were opened so far.
    property Item popup: null
    property int openings: 0

    width: 36
    height: 44
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: open_chooser()

    function open_chooser() {
        close_chooser()
        const host = root.Window.window ? root.Window.window.contentItem : null
        if (!host) return
        const at = root.mapToItem(host, 0, 0)
        root.popup = chooser_component.createObject(host, {"panel_x": at.x - 188, "panel_y": at.y + 48})
        root.openings += 1
        root.popup_id = root.openings
    }
    function close_chooser() {
        root.popup_id = 0
        if (root.popup) root.popup.destroy()
        root.popup = null
    }
    Component.onDestruction: close_chooser()

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: touch.containsMouse ? Palette.colors.accent_hover : Palette.colors.accent_fixed
    }
    Icon {
        x: (36 - size) / 2
        y: (44 - size) / 2
        source: "chevron_down"
        size: 16
        tint: Palette.colors.on_accent
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.open_chooser()
    }
    Component {
        id: chooser_component
        ComposeChooser {
            onDismissed: root.close_chooser()
        }
    }

    // Reached by Tab, pressed by Space or Return, with the kit's ring while
    // it holds the keyboard; a click leaves the keyboard where it was.
    activeFocusOnTab: enabled
    Keys.onPressed: function(event) {
        if (!KeyPress.presses(event)) return
        event.accepted = true
        open_chooser()
    }
    Loader {
        anchors.fill: parent
        active: root.activeFocus
        sourceComponent: FocusRing { corner_radius: 12 }
    }
}
