// The row under an unfolded digest message: a "Reply" pill at its right end
// (at its left edge when the row is narrower than the pill, which never
// shrinks) that answers that one message of the digest.
import QtQuick
import Kelvaran.Globals as K

Item {
    id: root
    property int message_index: 0
    property int entry_index: 0
    property string subject: ""
    readonly property int lang: K.Language.language
    readonly property string reply_accessible_label: K.SharedTexts.digest_reply_accessible_text(subject, lang)

    implicitWidth: pill.width
    implicitHeight: 28
    height: 28

    Rectangle {
        id: pill
        width: label.implicitWidth + 20
        height: 28
        x: Math.max(0, root.width - width)
        radius: 8
        color: touch.containsMouse ? K.Palette.colors.hover_background : "transparent"
        Text {
            id: label
            objectName: "digest_reply_label"
            anchors.centerIn: parent
            text: K.SharedTexts.reply_label(root.lang)
            textFormat: Text.PlainText
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: K.Palette.colors.text_secondary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        MouseArea {
            id: touch
            objectName: "digest_entry_reply"
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: K.Reader.reply_to_digest_entry(root.message_index, root.entry_index)
            Accessible.role: Accessible.Button
            Accessible.name: root.reply_accessible_label
            Accessible.onPressAction: K.Reader.reply_to_digest_entry(root.message_index, root.entry_index)
        }
    }
}
