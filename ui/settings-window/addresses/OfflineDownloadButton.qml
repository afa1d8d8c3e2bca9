// "Download everything": asks the application to copy the address's whole
// mailbox onto the device.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

SettingsButton {
    objectName: "offline_download_button"
    width: Math.max(40, implicitWidth)
    text: AddressTexts.download_everything(Language.language)
    onClicked: SettingsState.start_offline_download()
}
