// The full header of the opened message: its MessageHeader (the header
// line with sender, badges, date, details toggle and actions, the details
// box while open and the expired-offer notice of an offer whose date
// passed). The subject stands above the whole conversation, in the pane.
import QtQuick

Column {
    id: root
    property var message

    MessageHeader {
        width: parent.width
        message: root.message
    }
}
