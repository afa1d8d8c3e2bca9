// The rose arrow of an important message, the one coloured state icon.
import Kelvaran.Globals
import QtQuick

RowStateIcon {
    name: "arrow_up"
    important: true
    label: SharedTexts.important_label(Language.language)
}
