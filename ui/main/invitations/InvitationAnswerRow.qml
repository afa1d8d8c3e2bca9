// The user's answer to an invitation, with the button that lets him give
// another one.
import QtQuick
import Kelvaran.Globals as K

Item {
    id: root
    property int answer: -1
    property string own_answer_text: ""
    property string change_answer_label: ""
    signal change_answer()

    implicitWidth: 12 + dot.width + 6 + sentence.implicitWidth + 6 + button.width + 12
    implicitHeight: 52

    AnswerStatusDot {
        id: dot
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        kind: root.answer
    }
    Text {
        id: sentence
        objectName: "own_answer_text"
        x: dot.x + dot.width + 6
        width: Math.max(0, button.x - 6 - x)
        anchors.verticalCenter: parent.verticalCenter
        text: root.own_answer_text
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: 13
        font.weight: Font.DemiBold
        color: K.Palette.colors.text_primary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Rectangle {
        id: button
        objectName: "change_answer_button"
        x: root.width - width - 12
        anchors.verticalCenter: parent.verticalCenter
        width: label.implicitWidth + 24
        height: 32
        radius: 8
        color: "transparent"
        border.width: 1
        border.color: K.Palette.colors.border_strong
        Accessible.role: Accessible.Button
        Accessible.name: root.change_answer_label
        Accessible.onPressAction: root.change_answer()
        Text {
            id: label
            anchors.centerIn: parent
            text: root.change_answer_label
            textFormat: Text.PlainText
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: K.Palette.colors.link
            Accessible.ignored: true
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: root.change_answer()
        }
    }
}
