// Above the expired offers: how many there are, and one button that puts
// them all away (to the archive folder, or to the trash when one of them
// has no archive folder).
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

Rectangle {
    id: root
    property int count: 0
    property int action: 0

    readonly property string sentence: SharedTexts.expired_offers_hint_text(count, Language.language)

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
            objectName: "expired_offers_sentence"
            textFormat: Text.PlainText
            Layout.fillWidth: true
            Layout.fillHeight: true
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.WordWrap
            text: root.sentence
            font.pointSize: 12.5 * 0.75
            color: Palette.colors.text_secondary
            Accessible.ignored: true
        }
        PushButton {
            objectName: "expired_offers_put_away"
            Layout.preferredHeight: 32
            Layout.alignment: Qt.AlignVCenter
            kind: PushButton.Neutral
            icon: root.action === 1 ? "archive" : "trash"
            label: root.action === 1 ? SharedTexts.archive_all_label(Language.language)
                                     : SharedTexts.trash_all_label(Language.language)
            onClicked: MailList.put_away_expired_offers()
        }
    }
}
