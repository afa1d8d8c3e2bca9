// A bar above the message list that offers one thing: a sentence, and one
// neutral button beside it that does it.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

Rectangle {
    id: root
    property string sentence: ""
    property alias sentence_name: text.objectName
    property alias sentence_wrap: text.wrapMode
    property alias button_name: button.objectName
    property alias icon: button.icon
    property alias label: button.label
    signal clicked()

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
            id: button
            Layout.preferredHeight: 32
            Layout.alignment: Qt.AlignVCenter
            kind: PushButton.Neutral
            onClicked: root.clicked()
        }
    }
}
