// The line under the export row once the export failed: the failure and
// the error's text after one space, in the account pages' error red,
// the same in both themes.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

SettingsMutedText {
    objectName: "export_failed_note"
    color: Palette.colors.service_error_text
    text: MakerTexts.export_failed(Language.language) + " " + ServiceAccountGlobal.export_error
}
