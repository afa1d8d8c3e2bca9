// Shown when the user has no list: whom to write to for one.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

SettingsBodyText {
    objectName: "no_list_notice"
    font_size: 13
    color: Palette.colors.text_secondary
    text: ListsTexts.no_list(Language.language)
}
