// The line under the export row once the account's data was written.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

SettingsMutedText {
    objectName: "export_done_note"
    color: Palette.colors.success_text
    text: MakerTexts.export_done(Language.language)
}
