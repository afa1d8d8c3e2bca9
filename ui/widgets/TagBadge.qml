// A small rounded tag, 17 px high: neutral (any tone but 1 and 2), blue (1)
// or violet with a sparkle (2). Display only; as wide as its text plus 6 on
// each side (and the sparkle).
import Kelvaran.Globals
import QtQuick

Rectangle {
    id: root
    property string text: ""
    property int tone: 0
    property string description: ""
    readonly property real content_width: 6 + (tone === 2 ? 12 : 0) + label.implicitWidth + 6

    implicitWidth: content_width
    implicitHeight: 17
    radius: 4
    color: tone === 1 ? Palette.colors.chip_blue_background
           : tone === 2 ? Palette.colors.chip_violet_background
           : Palette.colors.subtle_background
    Accessible.role: Accessible.StaticText
    Accessible.name: description !== "" ? description : text
    Accessible.ignored: !visible

    // The sparkle exists only on a violet chip.
    Loader {
        x: 6
        active: root.tone === 2
        sourceComponent: RowChipSparkle {}
    }
    Text {
        id: label
        textFormat: Text.PlainText
        x: root.tone === 2 ? 18 : 6
        height: 17
        verticalAlignment: Text.AlignVCenter
        text: root.text
        font.pointSize: 11 * 0.75
        font.weight: Font.Medium
        color: root.tone === 1 ? Palette.colors.chip_blue_text
               : root.tone === 2 ? Palette.colors.chip_violet_text
               : Palette.colors.text_secondary
        Accessible.ignored: true
    }
}
