// Why the search lists nothing: too short a text, or no setting matching
// the text as typed. Wrapped, muted, centred in the slot it is given.
import Kelvaran.Globals
import QtQuick

Item {
    Text {
        objectName: "search_hint_text"
        x: 8
        width: Math.max(0, parent.width - 16)
        anchors.verticalCenter: parent.verticalCenter
        text: SettingsState.search_too_short
              ? SettingsStrings.search_too_short_hint(Language.language)
              : SettingsStrings.search_no_match(SettingsState.search_text, Language.language)
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        font: Fonts.font("Nunito", 13.5, 400)
        color: Palette.colors.navigation_icon
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
