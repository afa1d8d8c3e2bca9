// One line of a label/value table: a muted label column and its value, the
// value optionally a code in the monospace family. Both texts wrap at their
// widths and are centred vertically against the taller one, which sets the
// row's height. A row has a 64 px label column in the secondary label
// colour and its value 8 px after it; the security details' table sets
// `wide` for its 160 px muted label column, the value 16 px after it.
// Assistive technology reads the row as one text: label, the
// language's colon, value. With `label_at_top` (the header rows' form) the label stays on
// one line at the top of the row, as high as the row, the value starts at
// the top too, and each text is read on its own (an empty label is not).
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts

Item {
    id: root
    property string label: ""
    property string value: ""
    property bool monospace: false
    property bool wide: false
    property bool label_at_top: false
    readonly property real label_width: wide ? 160 : 64
    readonly property real value_x: label_width + (wide ? 16 : 8)
    property real value_width: Math.max(0, width - value_x)
    readonly property real row_height: Math.max(label_text.implicitHeight, value_text.implicitHeight)

    implicitWidth: value_x + value_width
    implicitHeight: row_height
    height: row_height
    Layout.fillWidth: true
    Layout.minimumHeight: row_height
    Layout.maximumHeight: row_height

    Accessible.role: Accessible.StaticText
    Accessible.name: SharedTexts.colon_join_text(label, value, Language.language)
    Accessible.ignored: label_at_top

    Text {
        id: label_text
        objectName: "detail_label"
        textFormat: Text.PlainText
        text: root.label
        x: 0
        y: root.label_at_top ? 0 : (root.row_height - implicitHeight) / 2
        width: root.label_width
        height: root.label_at_top ? root.row_height : implicitHeight
        verticalAlignment: Text.AlignTop
        wrapMode: root.label_at_top ? Text.NoWrap : Text.Wrap
        font.pixelSize: 13
        color: root.wide ? Palette.colors.text_muted : Palette.colors.text_secondary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Accessible.ignored: !root.label_at_top || text === ""
    }
    Text {
        id: value_text
        objectName: "detail_value"
        textFormat: Text.PlainText
        text: root.value
        x: root.value_x
        y: root.label_at_top ? 0 : (root.row_height - implicitHeight) / 2
        width: root.value_width
        // At word boundaries; only a word wider than the column is broken.
        wrapMode: Text.Wrap
        font.family: root.monospace ? Fonts.mono_family : Qt.application.font.family
        font.pixelSize: root.monospace ? 12 : 13
        color: Palette.colors.text_primary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Accessible.ignored: !root.label_at_top
    }
}
