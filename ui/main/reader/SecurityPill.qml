// One of the two security pills above a message: its level is 0, 1 or 2
// when the message's value is that number and 3 otherwise; the second pill
// shows a padlock, open while the message is shown in the clear. Either
// opens the security details of its message.
import QtQuick
import Kelvaran.Globals as K
import Kelvaran.ReaderSecurity

SecurityStatusChip {
    property int level_value: 0
    property string pill_text: ""
    property bool padlock: false
    property bool open_padlock: false
    property int message_index: -1
    badge_title: pill_text
    badge_level: level_value >= 0 && level_value <= 2 ? level_value : 3
    badge_detail: K.SharedTexts.signature_details_text(K.Language.language)
    // The first pill keeps the badge's own icon for its level.
    Binding on icon {
        when: padlock
        value: open_padlock ? "lock_open" : "lock"
    }
    onClicked: K.Reader.show_security_details(message_index)
}
