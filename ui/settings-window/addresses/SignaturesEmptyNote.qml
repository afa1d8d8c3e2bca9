// The signature list's empty state, once the address's signatures are
// loaded and there is none.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

SettingsMutedText {
    text: AddressTexts.no_signatures(Language.language)
}
