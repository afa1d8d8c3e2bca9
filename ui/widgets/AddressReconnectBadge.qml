// The amber "Needs reconnecting" mark of an address whose account must be
// signed in again, in place of its connection dot.
import Kelvaran.Globals
import QtQuick

Row {
    objectName: "address_reconnect_badge"
    spacing: 5
    Icon {
        anchors.verticalCenter: parent.verticalCenter
        source: "alert_triangle"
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
