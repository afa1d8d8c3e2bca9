// The user's answer to an invitation, with the button that lets him give
// another one. The card's action bar gives the row its place and insets:
// the row itself has none, and asks for the button's 32 px.
import QtQuick
import Kelvaran.Globals as K

Item {
    id: root
    property int answer: -1
    property string own_answer_text: ""
    property string change_answer_label: ""
    signal change_answer()

    implicitWidth: dot.width + (sentence.implicitWidth > 0 ? 6 + sentence.implicitWidth : 0) + 12 + button.width
    implicitHeight: 32

    // The status part: the dot and the sentence, over the width the button
    // leaves.
    AnswerStatusDot {
        id: dot
        x: 0
        y: Math.round((root.height - height) / 2)
        kind: root.answer
    }
    Text {
        id: sentence
        objectName: "own_answer_text"
        x: dot.width + 6
        y: 0
        width: Math.max(0, button.x - 12 - x)
        height: root.height
        verticalAlignment: Text.AlignVCenter
        text: root.own_answer_text
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: 13
        font.weight: Font.DemiBold
        color: K.Palette.colors.text_primary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    // A link: no fill, no outline.
    Rectangle {
        id: button
        objectName: "change_answer_button"
        x: root.width - width
        y: 0
        width: label.implicitWidth + 24
        height: 32
        radius: 8
        color: "transparent"
        border.width: 0
        Accessible.role: Accessible.Button
        Accessible.name: root.change_answer_label
        Text {
            id: label
            objectName: "change_answer_label"
            anchors.centerIn: parent
            height: parent.height
            verticalAlignment: Text.AlignVCenter
            text: root.change_answer_label
            textFormat: Text.PlainText
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: K.Palette.colors.link
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: root.change_answer()
        }
    }
}
