// The note shown in place of the group rows while there is no inbox group.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

HintText {
    objectName: "no_groups"
    font_size: 13.5
    color: Palette.colors.text_secondary
    text: AccountsPageTexts.no_groups(Language.language)
}
