// The forward arrow of a forwarded message.
import Kelvaran.Globals
import QtQuick

RowStateIcon {
    source: "forward"
    label: SharedTexts.forwarded_label(Language.language)
}
