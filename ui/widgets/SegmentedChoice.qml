// One-of-several selector: a bordered strip with one ChoiceSegment per option;
// the owner keeps the index and receives `selected` on a click. The strip
// is as high as its owner makes it (32 unless told); with `fill_width` the
// segments share the width the owner gives it.
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    property var options: []
    property int current_index: -1
    property string accessible_label: ""
    property bool fill_width: false
    signal selected(int index)

    implicitWidth: segments.implicitWidth
    implicitHeight: 32
    Accessible.role: Accessible.Grouping
    Accessible.name: accessible_label

    Rectangle {
        anchors.fill: parent
        radius: 8
        border.width: 1
        border.color: Palette.colors.border_strong
        color: Palette.colors.surface
        clip: true

        Row {
            id: segments
            Repeater {
                model: root.options
                delegate: ChoiceSegment { choice: root }
            }
        }
    }
}
