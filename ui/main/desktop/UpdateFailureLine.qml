// The update banner's line for a failed installation: the version and why.
import Kelvaran.Globals
import QtQuick

Text {
    objectName: "update_failure_line"
    textFormat: Text.PlainText
    elide: Text.ElideRight
    text: "Kelvaran " + Updater.new_version + " \u2014 " + SharedTexts.failed_status_text(Updater.update_error, Language.language)
    color: Palette.colors.update_failure_text
    font.pixelSize: 13
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
