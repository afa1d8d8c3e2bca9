// Bordered card of rows: one `row_delegate` instance per entry of `rows`.
import Kelvaran.Globals
import QtQuick

Rectangle {
    id: root
    property var rows: []
    property Component row_delegate: null

    implicitHeight: column.implicitHeight
    height: implicitHeight
    radius: 8
    border.width: 1
    border.color: Palette.colors.border_strong
    color: Palette.colors.surface

    Column {
        id: column
        width: root.width
        Repeater {
            model: root.rows
            delegate: root.row_delegate
        }
    }
}
