// The rose arrow of an important message, the one coloured state icon.
import Kelvaran.Globals
import QtQuick

RowStateIcon {
    source: "arrow_up"
    important: true
    label: SharedTexts.important_label(Language.language)
}
