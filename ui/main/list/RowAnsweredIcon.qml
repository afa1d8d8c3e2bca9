// The reply arrow of an answered message.
import Kelvaran.Globals
import QtQuick

RowStateIcon {
    name: "reply"
    label: SharedTexts.replied_label(Language.language)
}
