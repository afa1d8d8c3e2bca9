// The neutral chip after the subject of an offer whose expiry has passed.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

TagBadge {
    text: SharedTexts.offer_expired_label(Language.language)
}
