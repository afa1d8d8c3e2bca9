// A check code shown large in a fixed-width face, centred in the width and
// height its parent gives it (it may spill equally past both sides), and
// read out to assistive technology as "Verification code" followed by the
// code. It asks for the code text's own size; the steps give it 52 px.
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    property string text: ""
    // The other name of the code shown.
    property alias code: root.text
    readonly property string accessible_code_label: DevicesTexts.verification_prefix(Language.language) + root.text

    implicitWidth: Math.max(0, label.implicitWidth)
    implicitHeight: Math.max(0, label.implicitHeight)
    Accessible.role: Accessible.StaticText
    Accessible.name: root.accessible_code_label

    Text {
        id: label
        objectName: "pairing_code_text"
        width: implicitWidth
        height: implicitHeight
        x: (root.width - width) / 2
        y: (root.height - height) / 2
        text: root.text
        textFormat: Text.PlainText
        font.family: Fonts.mono_family
        font.pixelSize: 26
        font.weight: 700
        font.letterSpacing: 4
        color: Palette.colors.text_primary
        Accessible.role: Accessible.StaticText
        Accessible.name: root.text
    }
}
