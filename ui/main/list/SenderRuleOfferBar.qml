// The offer that follows the filing of one sender's message under another
// inbox category: "For all emails from" the sender, and one button that
// files all of that sender's mail there too.
import Kelvaran.Globals
import QtQuick

ListOfferBar {
    id: root
    property string sender: ""

    sentence: SharedTexts.sender_rule_offer_prefix(Language.language) + sender
    sentence_name: "sender_rule_sentence"
    sentence_wrap: Text.Wrap
    button_name: "sender_rule_apply"
    label: SharedTexts.sender_rule_apply_label(Language.language)
    onClicked: MailList.apply_sender_rule()
}
