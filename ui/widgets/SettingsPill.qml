// A small rounded label on a tinted ground: green while `positive`, amber
// otherwise; as wide as its one-line text plus 8 on each side, 20 high,
// a size no layout stretches or squeezes.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts

Item {
    id: root
    property string text: ""
    property bool positive: false

    implicitWidth: label.implicitWidth + 16
    implicitHeight: 20
    Layout.minimumWidth: implicitWidth
    Layout.maximumWidth: implicitWidth
    Layout.minimumHeight: 20
    Layout.maximumHeight: 20
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    Rectangle {
        anchors.fill: parent
        radius: 4
        color: root.positive ? Palette.colors.pill_positive_background : Palette.colors.pill_caution_background
    }
    Text {
        id: label
        x: (root.width - width) / 2
        y: (root.height - height) / 2
        text: root.text
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font: Fonts.font("Nunito", 11, 600)
        color: root.positive ? Palette.colors.success_text : Palette.colors.caution_text
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
