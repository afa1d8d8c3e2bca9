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
        delegate: Rectangle {
            id: chip
            objectName: "composer_quick_reply_chip"
            required property int index
            required property string text
            readonly property real chip_width: Math.min(chip_text.implicitWidth + 24, 260)
            Layout.minimumWidth: chip_width
            Layout.maximumWidth: chip_width
            Layout.preferredWidth: chip_width
            Layout.preferredHeight: 30
            radius: 15
            border.width: 1
            border.color: Palette.colors.border_strong
            color: touch.containsMouse ? Palette.colors.hover_background : "transparent"
            Accessible.role: Accessible.Button
            Accessible.name: chip.text
            Accessible.onPressAction: Composer.quick_reply_chosen(chip.index)

            Text {
                id: chip_text
                textFormat: Text.PlainText
                x: 12
                width: chip.width - 24
                y: (30 - height) / 2
                text: chip.text
                font.pointSize: 13 * 0.75
                color: Palette.colors.text_primary
                elide: Text.ElideRight
                maximumLineCount: 1
                verticalAlignment: Text.AlignVCenter
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            MouseArea {
                id: touch
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: Composer.quick_reply_chosen(chip.index)
            }
        }
    }
    // Chips pack from the left; the free room stays on the right.
    Item { Layout.fillWidth: true }
}
