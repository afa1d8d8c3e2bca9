// The result card's line: the phase's icon and title in its tone on the
// left, a "Details" link on the right that folds the body in and out.
import Kelvaran.Globals
import Kelvaran.Widgets
import QtQuick

Item {
    id: row
    objectName: "detection_summary_row"
    property bool expanded: false
    property string link_label: ""
    property string icon: ""
    property string title: ""
    property int tone: 0
    readonly property color tone_color: Palette.status_text_color(tone, Palette.dark)
    height: Math.max(summary.height, 24)
    StatusLine {
        id: summary
        objectName: "detection_summary"
        y: (row.height - height) / 2
        width: row.width
        trailing_space: details_link.implicitWidth + 8
        icon: row.icon
        font_size: 12.5
        font_weight: 600
        color: row.tone_color
        icon_color: row.tone_color
        text: row.title
    }
    LinkButton {
        id: details_link
        objectName: "setup_detection_details_link"
        x: row.width - implicitWidth
        font_size: 12.5
        bold: false
        color: row.tone_color
        expandable: true
        expanded: row.expanded
        text: row.link_label
        onClicked: row.expanded = !row.expanded
    }
}
