// The sparkle at the start of a violet chip: a four-pointed star with two
// small plus marks, centred in the 17-px chip.
import Kelvaran.Globals
import QtQuick

Icon {
    y: 3.5
    size: 10
    source: "sparkles"
    tint: Palette.colors.chip_violet_text
}
