// The blue chip of a search result that stands for several hits of one
// conversation: how many of its messages were found.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

TagBadge {
    property int count: 0
    tone: 1
    text: count + " " + SharedTexts.messages_found_text(Language.language)
}
