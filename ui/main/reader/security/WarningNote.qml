// A red notice of the link-safety dialog: one sentence built from literal
// pieces and the hosts, in a bordered box with 12 px inside.
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    property string lead_text: ""
    property string first_value: ""
    property string connector_text: ""
    property string second_value: ""
    property string closing_text: ""
    // The pieces under their other names: prefix, value1, infix, value2, suffix.
    property alias prefix: root.lead_text
    property alias value1: root.first_value
    property alias infix: root.connector_text
    property alias value2: root.second_value
    property alias suffix: root.closing_text
    // And the joining and trailing pieces of the link note.
    property alias joining_text: root.connector_text
    property alias trailing_text: root.closing_text
    readonly property string sentence: lead_text + first_value + connector_text + second_value + closing_text

    implicitHeight: label.implicitHeight + 24

    Rectangle {
        anchors.fill: parent
        radius: 4
        border.width: 1
        border.color: Palette.colors.link_notice_border
        color: Palette.colors.danger_fill
    }
    Text {
        id: label
        x: 12
        y: 12
        width: root.width - 24
        text: root.sentence
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        font.pixelSize: 12
        color: Palette.colors.link_notice_text
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
