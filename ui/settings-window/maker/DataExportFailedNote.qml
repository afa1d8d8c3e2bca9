// The line under the export row once the export failed: the failure and
// the error's text after one space, in the muted colour of an explanation.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Settings

SettingsMutedText {
    objectName: "export_failed_note"
    text: MakerTexts.export_failed(Language.language) + " " + ServiceAccountGlobal.export_error
}
