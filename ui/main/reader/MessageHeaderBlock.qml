// The full header of the opened message: its MessageHeader (the header
// line with sender, badges, date, details toggle and actions, the details
// box while open and the expired-offer notice of an offer whose date
// passed). The subject stands above the whole conversation, in the pane.
import QtQuick

Column {
    id: root
    property var message

    readonly property real minimum_width: header.minimum_width
    readonly property real maximum_width: header.maximum_width

    MessageHeader {
        id: header
        width: parent.width
        message: root.message
    }
}
