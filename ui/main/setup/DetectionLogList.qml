// The detector's notes as it wrote them, a line each, in a small
// monospace face.
import Kelvaran.Globals
import Kelvaran.Widgets
import QtQuick

Column {
    id: list
    objectName: "detection_log"
    spacing: 2
    component DetectionLogLine: HintText {
        font_size: 11
        font_family: Fonts.mono_family
        color: Palette.colors.text_secondary
    }
    Repeater {
        model: Accounts.detection_log
        DetectionLogLine {
            required property var row
            required property int index
            objectName: "detection_log_line_" + index
            width: list.width
            text: row.text
        }
    }
}
