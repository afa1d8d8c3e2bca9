// The card's line while a draft to a list also has other recipients: a
// newsletter goes out on its own.
import Kelvaran.Globals
import QtQuick

PanelText {
    strong: true
    colour: Palette.colors.danger
    text: ComposerViewTexts.newsletter_other_recipients_note(Language.language)
}
