// A small rounded tag, 17 px high: neutral (any tone but 1 and 2), blue (1)
// or violet with a sparkle (2). Display only; as wide as its text plus 6 on
// each side (and the sparkle).
import Kelvaran.Globals
import QtQuick

Rectangle {
    id: root
    property string text: ""
    // A number: a tone computed by the host counts within 1e-6 of 1 or 2.
    property real tone: 0
    property string description: ""
    readonly property bool blue: Math.abs(tone - 1) < 1e-6
    readonly property bool violet: Math.abs(tone - 2) < 1e-6
    readonly property real content_width: 6 + (violet ? 12 : 0) + label.implicitWidth + 6

    implicitWidth: content_width
    implicitHeight: 17
    radius: 4
    color: blue ? Palette.colors.chip_blue_background
           : violet ? Palette.colors.chip_violet_background
           : Palette.colors.subtle_background
    Accessible.role: Accessible.StaticText
    Accessible.name: description !== "" ? description : text
    Accessible.ignored: !visible

    // The sparkle exists only on a violet chip.
    Loader {
        x: 6
        active: root.violet
        sourceComponent: RowChipSparkle {}
    }
    Text {
        id: label
        textFormat: Text.PlainText
        x: root.violet ? 18 : 6
        height: 17
        verticalAlignment: Text.AlignVCenter
        text: root.text
        font.pixelSize: 11
        font.weight: Font.Medium
        color: root.blue ? Palette.colors.chip_blue_text
               : root.violet ? Palette.colors.chip_violet_text
               : Palette.colors.text_secondary
        Accessible.ignored: true
    }
}
