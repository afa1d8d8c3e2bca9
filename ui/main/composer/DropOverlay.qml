// What covers the panel under its title bar while files are dragged over
// it: the panel's own background and a highlighted drop card 16 px inside.
// Only an invitation to drop: the files arrive through the layer's drop
// area, and a click on the card asks for nothing.
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    objectName: "drop_overlay"

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: Palette.colors.surface
    }
    // Square top corners, right under the title bar.
    Rectangle {
        width: parent.width
        height: Math.min(parent.height, 6)
        color: Palette.colors.surface
    }
    DropZoneCard {
        objectName: "drop_card"
        x: 16
        y: 16
        width: root.width - 32
        height: root.height - 32
        active: true
        title: ComposerViewTexts.drop_files_label(Language.language)
    }
}
