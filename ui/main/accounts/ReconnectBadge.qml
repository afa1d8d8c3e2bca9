// The amber "needs reconnecting" mark of an address row, in place of its
// connection dot while the address must be signed in again.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Row {
    spacing: 5
    height: 58
    Icon { source: "alert_triangle"; size: 14; y: 22; tint: Palette.colors.reconnect_badge; Accessible.ignored: true }
    Text {
        objectName: "reconnect_badge_text"
        textFormat: Text.PlainText
        height: 58
        verticalAlignment: Text.AlignVCenter
        text: SharedTexts.needs_reconnecting_label(Language.language)
        font.pointSize: 12.5 * 0.75
        font.weight: Font.DemiBold
        color: Palette.colors.reconnect_badge
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
