// Why the chosen certificate file could not be read or imported: the
// failure's own text in rose, wrapped, 16 px in from both sides of the
// card, with 10 px above and below it.
import Kelvaran.Globals
import QtQuick

Item {
    id: note
    implicitHeight: message.implicitHeight + 20

    Text {
        id: message
        objectName: "certificate_import_error"
        x: 16
        y: 10
        width: Math.max(0, note.width - 32)
        text: SettingsState.certificate_import_error
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        font: Fonts.font("Nunito", 13, 400)
        color: Palette.colors.danger
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
