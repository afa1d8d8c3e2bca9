// Above the expired offers: how many there are, and one button that puts
// them all away (to the archive folder, or to the trash when one of them
// has no archive folder).
import Kelvaran.Globals
import QtQuick

ListOfferBar {
    id: root
    property int count: 0
    property int action: 0

    sentence: SharedTexts.expired_offers_hint_text(count, Language.language)
    sentence_name: "expired_offers_sentence"
    button_name: "expired_offers_put_away"
    icon: root.action === 1 ? "archive" : "trash"
    label: root.action === 1 ? SharedTexts.archive_all_label(Language.language)
                             : SharedTexts.trash_all_label(Language.language)
    onClicked: MailList.put_away_expired_offers()
}
