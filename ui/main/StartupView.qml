// What the content area shows while the mailbox database is being opened:
// an hourglass (an alert circle once the opening failed) above one status line.
import QtQuick
import Kelvaran.Globals as K
import Kelvaran.Widgets

Column {
    id: view
    objectName: "startup_view"
    property string text: ""
    property bool failed: false
    spacing: 10

    Icon {
        objectName: "startup_icon"
        x: (view.width - 36) / 2
        size: 36
        name: view.failed ? "alert_circle" : "hourglass"
        tint: view.failed ? K.Palette.colors.startup_alert : K.Palette.colors.text_muted
    }

    Text {
        objectName: "startup_text"
        width: view.width
        text: view.text
        textFormat: Text.PlainText
        font.pixelSize: 15
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        color: K.Palette.colors.text_secondary
        Accessible.name: view.text
    }
}
