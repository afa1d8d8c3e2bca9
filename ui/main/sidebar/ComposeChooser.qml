// The small popup of the compose button's segment: a new mail or a new
// event. It covers the window so that a press outside the panel closes it;
// the press then goes on to what lies under it, as for any popup that does
// not block the window (a press on the segment opens a new chooser).
// It holds the keyboard as a menu does; Escape closes it, and the keyboard
// goes back to the segment.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

MenuScope {
    id: root
    objectName: "compose_chooser"
    property real panel_x: 0
    property real panel_y: 0
    signal dismissed()
    onEscape_pressed: root.dismissed()
    anchors.fill: parent
    z: 1000

    MouseArea {
        objectName: "chooser_outside"
        anchors.fill: parent
        onPressed: (mouse) => {
            mouse.accepted = false
            root.dismissed()
        }
    }
    Item {
        objectName: "chooser_panel"
        Accessible.role: Accessible.PopupMenu
        Accessible.name: SidebarTexts.compose_choose_label(Language.language)
        x: root.panel_x
        y: root.panel_y
        width: 224
        height: 76
        Shadow {
            y: 6
            width: parent.width
            height: parent.height
            radius: 10
            blur: 14
            color: Palette.colors.shadow
        }
        Rectangle {
            anchors.fill: parent
            radius: 10
            border.width: 1
            border.color: Palette.colors.border_subtle
            color: Palette.colors.surface
        }
        MouseArea { anchors.fill: parent }
        Column {
            y: 4
            width: 224
            MenuItem {
                objectName: "new_mail_entry"
                width: 224
                icon: "square_pen"
                text: SidebarTexts.new_mail_label(Language.language)
                onClicked: { root.dismissed(); CreateActions.new_mail() }
            }
            MenuItem {
                objectName: "new_event_entry"
                width: 224
                icon: "calendar_plus"
                text: SidebarTexts.new_event_label(Language.language)
                onClicked: { root.dismissed(); CreateActions.new_event() }
            }
        }
    }
}
