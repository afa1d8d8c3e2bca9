// The card's grey line while the sending domain is being checked.
import Kelvaran.Globals
import QtQuick

PanelText {
    strong: false
    text: ComposerViewTexts.newsletter_checking_note(Language.language)
}
