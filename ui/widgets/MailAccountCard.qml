// One address in the settings' list of addresses: the avatar tile with the
// initials, the name with the account's kind, then either the amber
// reconnection badge or the connection dot, and a chevron. The whole card
// is one button that opens the address's page.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

Item {
    id: root
    property color avatar_color: Palette.colors.address_swatch_0
    property string initials: ""
    property string name: ""
    property string kind_name: ""
    property bool first: false
    // The card's last row: its hover fill rounds its bottom corners.
    property bool last: false
    property bool needs_reconnecting: false
    // 1 the server refused the connection, 2 it was unreachable, any other
    // value connected.
    property int status: 0
    signal clicked()

    readonly property int content_height: first ? 60 : 59

    implicitWidth: 420
    implicitHeight: 60
    height: 60
    Accessible.role: Accessible.Button
    Accessible.name: SettingsStrings.open_page_of(name, Language.language)
    Accessible.onPressAction: root.clicked()

    // The hover fill follows the card's rounded outline where the row
    // meets it (the card's clip is a plain rectangle inside its border).
    CornerFill {
        objectName: "address_row_hover"
        anchors.fill: parent
        corner_radius: root.first || root.last ? 11 : 0
        round_top: root.first
        round_bottom: root.last
        color: touch.containsMouse ? Palette.colors.hover_background : "transparent"
    }
    Rectangle {
        objectName: "address_row_divider"
        width: root.width
        height: root.first ? 0 : 1
        color: Palette.colors.border_subtle
    }
    Item {
        id: content
        y: root.first ? 0 : 1
        width: root.width
        height: root.content_height

        Rectangle {
            id: tile
            objectName: "address_tile"
            x: 16
            y: Math.max(0, (content.height - 34) / 2)
            width: 34
            height: 34
            radius: 9.52
            color: root.avatar_color
            Text {
                objectName: "address_initials"
                anchors.centerIn: parent
                text: root.initials
                textFormat: Text.PlainText
                font: Fonts.font("Nunito", 12.24, 700)
                color: Palette.colors.on_accent
                Accessible.role: Accessible.StaticText
                Accessible.name: root.initials
            }
        }
        ColumnLayout {
            objectName: "address_text_column"
            x: tile.x + tile.width + 12
            width: Math.max(0, state_cell.x - 12 - x)
            anchors.verticalCenter: parent.verticalCenter
            spacing: 0
            Text {
                objectName: "address_title"
                Layout.fillWidth: true
                text: root.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font: Fonts.font("Nunito", 14.5, 500)
                color: Palette.colors.text_primary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                objectName: "address_description"
                Layout.fillWidth: true
                text: root.kind_name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font: Fonts.font("Nunito", 12.5, 400)
                color: Palette.colors.text_secondary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        Item {
            id: state_cell
            x: chevron.x - 12 - width
            width: root.needs_reconnecting ? badge_slot.implicitWidth : 10
            height: content.height
            Loader {
                id: badge_slot
                objectName: "address_badge_slot"
                active: root.needs_reconnecting
                visible: active
                anchors.verticalCenter: parent.verticalCenter
                sourceComponent: AddressReconnectBadge {}
            }
            Loader {
                objectName: "address_dot_slot"
                active: !root.needs_reconnecting
                visible: active
                y: (content.height - 10) / 2
                sourceComponent: AddressStatusDot {
                    connection_status: root.status
                }
            }
        }
        Icon {
            id: chevron
            objectName: "address_chevron"
            x: root.width - 12 - 16
            y: Math.max(0, (content.height - 16) / 2)
            source: "chevron_right"
            size: 16
            tint: Palette.colors.text_muted
        }
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        enabled: true
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
}
