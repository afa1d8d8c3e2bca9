// One label of a row's subject line: an outlined pill in the label's own
// colour. Only the first two labels are drawn; later ones take no width.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts

Item {
    id: root
    property string label_name: ""
    property color label_color: "transparent"
    property int label_index: 0
    readonly property real pill_width: label.implicitWidth + 14
    readonly property real cell_width: label_index <= 1 ? pill_width : 0

    Layout.preferredWidth: cell_width
    Layout.minimumWidth: cell_width
    Layout.maximumWidth: cell_width
    Layout.preferredHeight: 18
    Layout.alignment: Qt.AlignTop
    Layout.topMargin: 1
    visible: label_index <= 1

    Rectangle {
        x: (root.cell_width - root.pill_width) / 2
        width: root.pill_width
        height: 18
        radius: 9
        color: "transparent"
        border.width: 1
        border.color: root.label_color
        Accessible.role: Accessible.StaticText
        Accessible.name: root.label_name
        Text {
            id: label
            textFormat: Text.PlainText
            x: 7
            height: 18
            verticalAlignment: Text.AlignVCenter
            text: root.label_name
            font.pointSize: 10.5 * 0.75
            font.weight: Font.DemiBold
            color: root.label_color
            Accessible.role: Accessible.StaticText
            Accessible.name: root.label_name
        }
    }
}
