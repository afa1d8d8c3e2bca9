// One detected server on one line: its protocol word in a 40 px cell, then
// host:port in weight 600 taking the room the others leave (cut with an
// ellipsis when too long), "· " and the security word, then a green check
// when the server answered or "?" when it did not; 6 px between cells.
// The softer texts are the tone at 70 % (the "?" at 50 %). Assistive
// technology reads the whole line as one sentence.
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
    readonly property string summary: label + " " + value + " " + security
        + (verified ? "" : ", " + SetupTexts.tr("non vérifié", "not verified", "nicht geprüft"))
    readonly property real mark_width: verified ? 12 : (unverified.item ? unverified.item.implicitWidth : 0)
    implicitHeight: Math.max(18, protocol.implicitHeight, address.implicitHeight, security_text.implicitHeight)
    height: 18
    Accessible.role: Accessible.StaticText
    Accessible.name: summary

    Text {
        id: protocol
        objectName: "server_line_label"
        width: 40
        height: 18
        verticalAlignment: Text.AlignVCenter
        textFormat: Text.PlainText
        text: line.label
        color: line.tone
        opacity: 0.7
        font.pointSize: 12.5 * 0.75
        Accessible.ignored: true
    }
    Text {
        id: address
        objectName: "server_line_value"
        x: 46
        width: Math.max(0, line.width - 46 - 6 - security_text.width - 6 - line.mark_width)
        height: 18
        verticalAlignment: Text.AlignVCenter
        textFormat: Text.PlainText
        text: line.value
        color: line.tone
        font.pointSize: 12.5 * 0.75
        font.weight: 600
        elide: Text.ElideRight
        Accessible.ignored: true
    }
    Text {
        id: security_text
        objectName: "server_line_security"
        x: address.x + address.width + 6
        width: implicitWidth
        height: 18
        verticalAlignment: Text.AlignVCenter
        textFormat: Text.PlainText
        text: "· " + line.security
        color: line.tone
        opacity: 0.7
        font.pointSize: 12.5 * 0.75
        Accessible.ignored: true
    }
    // One mark at a time, made afresh when the answer changes.
    Loader {
        active: line.verified
        visible: active
        x: security_text.x + security_text.width + 6
        y: 3
        width: 12
        height: 12
        sourceComponent: Icon {
            objectName: "server_line_check"
            source: "check"
            size: 12
            tint: Palette.colors.server_verified
            Accessible.ignored: true
        }
    }
    Loader {
        id: unverified
        active: !line.verified
        visible: active
        x: security_text.x + security_text.width + 6
        height: 18
        sourceComponent: Text {
            objectName: "server_line_unverified"
            height: 18
            verticalAlignment: Text.AlignVCenter
            textFormat: Text.PlainText
            text: "?"
            color: line.tone
            opacity: 0.5
            font.pointSize: 12.5 * 0.75
            Accessible.ignored: true
        }
    }
}
