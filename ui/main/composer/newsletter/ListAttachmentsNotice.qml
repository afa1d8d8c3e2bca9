// The card's line while a draft to a list has attachments, which lists
// do not receive.
import Kelvaran.Globals
import QtQuick

PanelText {
    strong: true
    colour: Palette.colors.danger
    text: ComposerViewTexts.newsletter_attachments_note(Language.language)
}
