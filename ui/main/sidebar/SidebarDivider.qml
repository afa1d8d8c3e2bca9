// A thin line across the navigation column, in a band of its own height.
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    property real line_y: 8
    height: 17
    Rectangle {
        objectName: "divider_line"
        x: 6
        y: root.line_y
        width: Math.max(0, root.width - 12)
        height: 1
        color: Palette.colors.navigation_line
    }
}
