// One line of a label/value table: a muted label column and its value, the
// value optionally a code in the monospace family. Both texts wrap at their
// widths and are centred vertically against the taller one, which sets the
// row's height. The table rows of the security details use the wide label
// column (160 px, value 16 px after it); `compact` gives the narrow one of
// the transfer views (64 px, 8 px gap, secondary label colour). Assistive
// technology reads the row as one text: label, " : ", value.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts

Item {
    id: root
    property string label: ""
    property string value: ""
    property bool monospace: false
    property bool compact: false
    readonly property real label_width: compact ? 64 : 160
    readonly property real value_x: label_width + (compact ? 8 : 16)
    property real value_width: Math.max(0, width - value_x)
    readonly property real row_height: Math.max(label_text.implicitHeight, value_text.implicitHeight)

    implicitWidth: value_x + value_width
    implicitHeight: row_height
    height: row_height
    Layout.fillWidth: true
    Layout.minimumHeight: row_height
    Layout.maximumHeight: row_height

    Accessible.role: Accessible.StaticText
    Accessible.name: label + " : " + value

    Text {
        id: label_text
        objectName: "detail_label"
        textFormat: Text.PlainText
        text: root.label
        x: 0
        y: (root.row_height - implicitHeight) / 2
        width: root.label_width
        wrapMode: Text.Wrap
        font.pixelSize: 13
        color: root.compact ? Palette.colors.text_secondary : Palette.colors.text_muted
        Accessible.ignored: true
    }
    Text {
        id: value_text
        objectName: "detail_value"
        textFormat: Text.PlainText
        text: root.value
        x: root.value_x
        y: (root.row_height - implicitHeight) / 2
        width: root.value_width
        wrapMode: Text.Wrap
        font.family: root.monospace ? Fonts.mono_family : Qt.application.font.family
        font.pixelSize: root.monospace ? 12 : 13
        color: Palette.colors.text_primary
        Accessible.ignored: true
    }
}
