// The neutral chip after the subject of an offer whose expiry has passed.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

TagBadge {
    Layout.alignment: Qt.AlignTop
    Layout.topMargin: 1
    text: SharedTexts.offer_expired_label(Language.language)
}
