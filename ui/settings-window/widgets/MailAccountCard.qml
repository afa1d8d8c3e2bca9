// One address in the settings' list of addresses: avatar, name and kind,
// then either the reconnection warning or the connection dot, and a
// chevron; the whole card opens the address.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts

Item {
    id: root
    property color avatar_color: Palette.colors.address_swatch_0
    property string initials: ""
    property string name: ""
    property string kind_name: ""
    property bool first: false
    property bool needs_reconnecting: false
    // 1 connection refused, 2 server unreachable, anything else connected.
    property int status: 0
    signal clicked()

    readonly property string status_text: status === 1 ? SharedTexts.connection_refused_label(Language.language)
                                        : status === 2 ? SettingsStrings.account_status_unreachable(Language.language)
                                        : SettingsStrings.account_status_connected(Language.language)

    implicitWidth: 420
    implicitHeight: 60
    height: 60
    Accessible.role: Accessible.Button
    Accessible.name: SettingsStrings.open_page_of(name, Language.language)
    Accessible.onPressAction: root.clicked()

    Rectangle {
        anchors.fill: parent
        color: touch.containsMouse ? Palette.colors.hover_background : "transparent"
    }
    Rectangle {
        width: root.width
        height: root.first ? 0 : 1
        color: Palette.colors.border_subtle
    }
    RowLayout {
        x: 16
        y: root.first ? 0 : 1
        width: Math.max(0, root.width - 28)
        height: root.first ? 60 : 59
        spacing: 12
        Rectangle {
            Layout.preferredWidth: 34
            Layout.preferredHeight: 34
            Layout.alignment: Qt.AlignVCenter
            radius: 9.52
            color: root.avatar_color
            Text {
                anchors.centerIn: parent
                text: root.initials
                textFormat: Text.PlainText
                font: Fonts.font("Nunito", 12.24, 700)
                color: Palette.colors.on_accent
                Accessible.ignored: true
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 0
            Text {
                Layout.fillWidth: true
                text: root.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: Fonts.font("Nunito", 14.5, 500)
                color: Palette.colors.text_primary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                Layout.fillWidth: true
                text: root.kind_name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: Fonts.font("Nunito", 12.5, 400)
                color: Palette.colors.text_secondary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        Loader {
            objectName: "card_warning"
            active: root.needs_reconnecting
            visible: active
            Layout.alignment: Qt.AlignVCenter
            sourceComponent: Row {
                spacing: 5
                SettingsIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "alert_triangle"
                    size: 14
                    tint: Palette.colors.reconnect_badge
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: SettingsStrings.needs_reconnecting_label(Language.language)
                    textFormat: Text.PlainText
                    font: Fonts.font("Nunito", 12.5, 600)
                    color: Palette.colors.reconnect_badge
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }
        Loader {
            objectName: "card_status"
            active: !root.needs_reconnecting
            visible: active
            Layout.alignment: Qt.AlignVCenter
            sourceComponent: Rectangle {
                width: 10
                height: 10
                radius: 5
                color: root.status === 1 ? Palette.colors.warning
                     : root.status === 2 ? Palette.colors.status_idle : Palette.colors.status_ok
                Accessible.role: Accessible.StaticText
                Accessible.name: root.status_text
            }
        }
        SettingsIcon {
            Layout.alignment: Qt.AlignVCenter
            name: "chevron_right"
            size: 16
            tint: Palette.colors.text_muted
        }
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
}
