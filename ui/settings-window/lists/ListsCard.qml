// The card of the mailing-lists page: a rounded surface holding a column
// inset 16 on every side, its children 10 apart. The card is 2 px taller
// than the column with its padding; those 2 px stay below the content.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts

Rectangle {
    id: root
    default property alias content: column.data
    property alias spacing: column.spacing

    // As wide as its widest member wants, with the padding on either side.
    implicitWidth: column.implicitWidth + 32
    implicitHeight: column.implicitHeight + 32 + 2
    radius: 12
    color: Palette.colors.surface
    border.width: 1
    border.color: Palette.colors.border_subtle

    ColumnLayout {
        id: column
        x: 16
        y: 16
        width: root.width - 32
        spacing: 10
    }
}
