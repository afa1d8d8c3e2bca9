// One detected server: its protocol word, host:port in weight 600, "· "
// and the security word, then a check when the server answered or "?"
// when it did not.
import Kelvaran.Globals
import Kelvaran.Widgets
import QtQuick

Item {
    id: line
    property string label: ""
    property string value: ""
    property string security: ""
    property bool verified: false
    property color tone: Palette.colors.text_primary
    height: 18
    Accessible.role: Accessible.StaticText
    Accessible.name: label + " " + value + " " + security
        + (verified ? "" : ", " + SetupTexts.tr("non vérifié", "not verified", "nicht geprüft"))
    Row {
        spacing: 6
        height: parent.height
        Text {
            objectName: "server_line_label"
            width: 40
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            text: line.label
            color: line.tone
            opacity: 0.7
            font.pointSize: 12.5 * 0.75
        }
        Text {
            objectName: "server_line_value"
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            text: line.value
            color: line.tone
            font.pointSize: 12.5 * 0.75
            font.weight: 600
            elide: Text.ElideRight
        }
        Text {
            objectName: "server_line_security"
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            text: "· " + line.security
            color: line.tone
            opacity: 0.7
            font.pointSize: 12.5 * 0.75
        }
        Icon {
            objectName: "server_line_check"
            visible: line.verified
            anchors.verticalCenter: parent.verticalCenter
            name: "check"
            size: 13
            tint: line.tone
        }
        Text {
            objectName: "server_line_unverified"
            visible: !line.verified
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            text: "?"
            color: line.tone
            font.pointSize: 12.5 * 0.75
        }
    }
}
