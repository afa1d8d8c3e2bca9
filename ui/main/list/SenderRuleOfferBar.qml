// The offer that follows the filing of one sender's message under another
// inbox category: "For all emails from" the sender, and one button that
// files all of that sender's mail there too.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

Rectangle {
    id: root
    property string sender: ""

    readonly property string sentence: SharedTexts.sender_rule_offer_prefix(Language.language) + sender

    color: Palette.colors.subtle_background
    implicitHeight: Math.max(text.implicitHeight, 32) + 16
    Accessible.role: Accessible.Grouping
    Accessible.name: sentence

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 12
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        spacing: 8
        Text {
            id: text
            objectName: "sender_rule_sentence"
            textFormat: Text.PlainText
            Layout.fillWidth: true
            Layout.fillHeight: true
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.Wrap
            text: root.sentence
            font.pointSize: 12.5 * 0.75
            color: Palette.colors.text_secondary
            Accessible.ignored: true
        }
        PushButton {
            objectName: "sender_rule_apply"
            Layout.preferredHeight: 32
            Layout.alignment: Qt.AlignVCenter
            kind: PushButton.Neutral
            label: SharedTexts.sender_rule_apply_label(Language.language)
            onClicked: MailList.apply_sender_rule()
        }
    }
}
