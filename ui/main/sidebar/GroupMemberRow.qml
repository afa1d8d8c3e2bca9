// One address in the inbox-group editor: a check box, its monogram and its
// label; a click anywhere flips its membership.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    id: root
    property var account: null
    property int index: -1
    property bool checked: false
    // Asks for the membership to flip: the editor writes the other state
    // into the group's ticks and checks the input again.
    signal toggle()

    readonly property string email: account && account.email ? account.email : ""
    readonly property string label: account && account.display_name ? account.display_name + " — " + email : email

    height: 44
    Accessible.role: Accessible.CheckBox
    Accessible.name: label
    Accessible.checkable: true
    Accessible.checked: checked
    Accessible.onPressAction: root.toggle()
    Accessible.onToggleAction: root.toggle()

    // The white tick inside the box while the address is in the group.
    component GroupMemberCheckMark: Icon {
        objectName: "check_mark"
        source: "check"
        size: 14
        tint: Palette.colors.on_accent
    }

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: touch.containsMouse ? Palette.colors.hover_background : "transparent"
    }
    Rectangle {
        objectName: "check_box"
        x: 4
        y: 13
        width: 18
        height: 18
        radius: 4
        color: root.checked ? Palette.colors.accent : Palette.colors.surface
        border.width: root.checked ? 0 : 1.5
        border.color: Palette.colors.border_strong
        Loader {
            x: 2
            y: 2
            active: root.checked
            sourceComponent: GroupMemberCheckMark {}
        }
    }
    InitialsBadge {
        objectName: "member_monogram"
        x: 34
        y: 9
        size: 26
        color: root.account && root.account.color ? root.account.color : "transparent"
        initials: root.account && root.account.initials ? root.account.initials : ""
    }
    Text {
        textFormat: Text.PlainText
        x: 72
        width: Math.max(0, root.width - 76)
        height: 44
        text: root.label
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
        font.pointSize: 14 * 0.75
        color: Palette.colors.text_primary
        Accessible.ignored: true
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.toggle()
    }

    // Reached by Tab, pressed by Space or Return, with the kit's ring while
    // it holds the keyboard; a click leaves the keyboard where it was.
    activeFocusOnTab: enabled
    Keys.onPressed: function(event) {
        if (!KeyPress.presses(event)) return
        event.accepted = true
        root.toggle()
    }
    Loader {
        anchors.fill: parent
        active: root.activeFocus
        sourceComponent: FocusRing { corner_radius: 8 }
    }
}
