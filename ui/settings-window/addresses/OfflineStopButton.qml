// "Stop": asks the running download of the address to stop; the section
// keeps showing it until the download says it has stopped.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

SettingsButton {
    objectName: "offline_stop_button"
    width: Math.max(40, implicitWidth)
    text: AddressTexts.stop(Language.language)
    onClicked: SettingsState.cancel_offline_download()
}
