// The rounded card that holds the lines of one settings section; its lines
// stack without gaps, each but the first with its divider.
import Kelvaran.Globals
import QtQuick

Rectangle {
    id: root
    default property alias lines: column.data
    // A card whose content can reach past its rounded edge (a list swapped
    // for an editor while it resizes) cuts it at the border.
    property alias clip_content: column.clip
    // 1: the lines sit inside the 1 px border; 0: they span the card's whole
    // width, and what they paint is cut at the inner edge of the border, so
    // a hover fill never covers the border.
    property real line_inset: 1

    implicitHeight: column.implicitHeight + 2
    radius: 12
    color: Palette.colors.surface
    border.width: 1
    border.color: Palette.colors.border_subtle

    Item {
        objectName: "card_clip"
        x: 1
        y: 1
        width: Math.max(0, root.width - 2)
        height: Math.max(0, root.height - 2)
        clip: root.line_inset < 1

        Column {
            id: column
            objectName: "card_lines"
            x: root.line_inset - 1
            width: Math.max(0, root.width - 2 * root.line_inset)
        }
    }
}
