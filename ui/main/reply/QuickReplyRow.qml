// The quick replies as pill chips packed from the left; a click hands the
// chip's position to the logic, which puts its text into the reply.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts

RowLayout {
    id: root
    objectName: "quick_reply_row"
    height: 32
    spacing: 6

    Repeater {
        model: Composer.quick_replies
        delegate: QuickReplyChip {}
    }
    // Chips pack from the left; the free room stays on the right.
    Item { Layout.fillWidth: true }
}
