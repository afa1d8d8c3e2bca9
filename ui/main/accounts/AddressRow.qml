// One address of the accounts page: its badge, name and address with the
// way it signs in, its connection state (a dot, or the amber "needs
// reconnecting" badge) and a chevron; a click opens the address, as Space
// or Return do once Tab has reached the row (with the kit's ring).
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    id: row
    property string email: ""
    property string display_name: ""
    property string initials: ""
    property color color: "transparent"
    property int sign_in_kind: 0
    property int status: 0
    property bool needs_reconnect: false
    signal clicked()

    readonly property string method_label: SharedTexts.sign_in_method_label(sign_in_kind, Language.language)
    readonly property string status_label: AccountsTexts.same(status, 1) ? SharedTexts.connection_refused_label(Language.language)
        : AccountsTexts.same(status, 2) ? AccountsPageTexts.server_unreachable(Language.language)
        : AccountsPageTexts.connected(Language.language)

    height: 58
    Accessible.role: Accessible.Button
    Accessible.name: AccountsPageTexts.open_address_page(Language.language).arg(email)
    Accessible.onPressAction: row.clicked()
    activeFocusOnTab: true
    Keys.onPressed: function(event) {
        const plain = (event.modifiers & ~Qt.KeypadModifier) === Qt.NoModifier
        if (!plain || (event.key !== Qt.Key_Space && event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)) return
        event.accepted = true
        row.clicked()
    }

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: touch.containsMouse ? Palette.colors.hover_background : "transparent"
    }
    Row {
        x: 8
        width: row.width - 18
        height: row.height
        spacing: 12
        InitialsBadge {
            objectName: "address_badge"
            size: 34
            y: 12
            color: row.color
            initials: row.initials
        }
        Column {
            id: texts
            // What the badge, the state cell, the chevron and the three
            // gaps between the four cells leave.
            width: parent.width - 34 - (badge_slot.active ? badge_slot.width : 10) - 16 - 3 * parent.spacing
            anchors.verticalCenter: parent.verticalCenter
            Text {
                objectName: "address_row_line1"
                textFormat: Text.PlainText
                width: parent.width
                text: row.display_name !== "" ? row.display_name : row.email
                elide: Text.ElideRight
                font.pointSize: 14.5 * 0.75
                font.weight: Font.Medium
                color: Palette.colors.text_primary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                objectName: "address_row_line2"
                textFormat: Text.PlainText
                width: parent.width
                text: row.display_name !== "" ? row.email + " · " + row.method_label : row.method_label
                elide: Text.ElideRight
                font.pointSize: 12.5 * 0.75
                color: Palette.colors.text_secondary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        Loader {
            id: badge_slot
            objectName: "reconnect_badge_slot"
            active: row.needs_reconnect
            visible: active
            height: row.height
            width: active && item ? item.implicitWidth : 0
            sourceComponent: ReconnectBadge {}
        }
        Loader {
            objectName: "status_dot_slot"
            active: !row.needs_reconnect
            visible: active
            width: 10
            height: row.height
            sourceComponent: StatusDot {
                status: row.status
                label: row.status_label
            }
        }
        Icon { objectName: "address_row_chevron"; source: "chevron_right"; size: 16; y: 21; tint: Palette.colors.text_muted; Accessible.ignored: true }
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: row.clicked()
    }
    // The ring exists only while the row holds the keyboard.
    Loader {
        anchors.fill: parent
        active: row.activeFocus
        sourceComponent: FocusRing { corner_radius: 8 }
    }
}
