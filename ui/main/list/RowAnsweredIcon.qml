// The reply arrow of an answered message.
import Kelvaran.Globals
import QtQuick

RowStateIcon {
    source: "reply"
    label: SharedTexts.replied_label(Language.language)
}
