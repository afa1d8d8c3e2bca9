// The action bar's Event button, which asks the application to turn the
// draft into an invitation. Switched on while the draft is one; dimmed and
// inert while the invitation changes an event already sent.
import Kelvaran.Globals
import QtQuick

ComposerOptionButton {
    objectName: "event_button"
    icon: "calendar_plus"
    accessible_text: SharedTexts.event_label(Language.language)
    hint: SharedTexts.add_event_hint(Language.language)
    active: Composer.event_mode
    locked: Composer.event_is_update
    // The application adds the event to the open draft or takes it away.
    onClicked: Composer.event_form_toggled()
}
