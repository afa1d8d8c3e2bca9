// The update banner's line for a new version: available, or installed and
// waiting for a restart (also when the offered version is installed already).
import Kelvaran.Globals
import QtQuick

Text {
    objectName: "update_status_line"
    textFormat: Text.PlainText
    elide: Text.ElideRight
    text: "Kelvaran " + Updater.new_version
          + (Updater.apt_installed || Updater.update_state === UpdateState.Installed ? DesktopTexts.update_installed_tail(Language.language)
                                                                 : DesktopTexts.update_available_tail(Language.language))
    color: Palette.colors.update_text
    font.pixelSize: 13
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
