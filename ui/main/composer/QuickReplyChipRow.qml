// The quick replies under the composer's body: small chips packed from the
// left; a click hands the chip's position to the application.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts

RowLayout {
    id: root
    objectName: "quick_reply_chip_row"
    height: 30
    spacing: 6

    Repeater {
        model: Composer.quick_replies
        delegate: QuickReplyChip {
            required property string text
            reply_text: text
            Layout.minimumWidth: chip_width
            Layout.maximumWidth: chip_width
            Layout.preferredWidth: chip_width
            Layout.preferredHeight: 30
        }
    }
    // Chips pack from the left; the free room stays on the right.
    Item { Layout.fillWidth: true }
}
