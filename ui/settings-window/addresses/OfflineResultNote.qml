// How the last download of the address ended, on one line in green, cut
// with an ellipsis when longer than the card.
import Kelvaran.Globals
import QtQuick

Item {
    id: outcome
    height: 28
    implicitHeight: 28

    Text {
        objectName: "offline_outcome_text"
        x: 16
        y: (28 - height) / 2
        width: Math.max(0, outcome.width - 32)
        text: SettingsState.offline_status
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font: Fonts.font("Nunito", 12.5, 400)
        color: Palette.colors.success_text
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
