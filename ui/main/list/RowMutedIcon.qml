// A muted conversation's crossed-out bell.
import Kelvaran.Globals
import QtQuick

RowStateIcon {
    source: "bell_off"
    label: SharedTexts.muted_conversation_label(Language.language)
}
