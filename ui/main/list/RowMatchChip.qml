// The violet chip of a search result saying how its first hit matched: by
// keyword and approximately (2), or approximately only (any other kind).
// The longer description is what assistive technology reads.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

TagBadge {
    property int match_kind: 0
    tone: 2
    text: match_kind === 2 ? SharedTexts.match_relevant_label(Language.language)
                           : SharedTexts.match_close_label(Language.language)
    description: match_kind === 2 ? SharedTexts.match_relevant_description(Language.language)
                                  : SharedTexts.match_close_description(Language.language)
}
