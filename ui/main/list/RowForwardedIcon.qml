// The forward arrow of a forwarded message.
import Kelvaran.Globals
import QtQuick

RowStateIcon {
    name: "forward"
    label: SharedTexts.forwarded_label(Language.language)
}
