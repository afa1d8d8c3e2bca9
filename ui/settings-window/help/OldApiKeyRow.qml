// The API key still stored on this device, used in place of the user's
// account: it is named, never shown, and "Delete" removes it.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

HelpRow {
    id: root
    objectName: "old_api_key_row"
    first: false
    title: GeneralSettingsTexts.old_api_key_title(Language.language)
    description: GeneralSettingsTexts.old_api_key_description(Language.language)
    trailing_width: Math.max(40, delete_button.implicitWidth)
    SettingsButton {
        id: delete_button
        objectName: "old_api_key_delete"
        x: Math.max(0, parent.width - width)
        width: Math.min(Math.max(40, implicitWidth), parent.width)
        text: GeneralSettingsTexts.old_api_key_delete(Language.language)
        onClicked: SettingsState.remove_api_key()
    }
}
