// "pending" beside the address of a subscriber who has not confirmed yet.
import Kelvaran.Globals
import QtQuick

Text {
    property int row_index: 0
    objectName: "subscriber_pending_" + row_index
    text: ListsTexts.pending_label(Language.language)
    textFormat: Text.PlainText
    font: Fonts.font("Nunito", 13, 400)
    color: Palette.colors.caution_text
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
