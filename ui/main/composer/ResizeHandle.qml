// An invisible grip on the panel's left edge, top edge or top-left corner.
// The panel grows towards the left and the top: dragging writes the new
// size into the Composer global at once, never below the panel's least
// width (420 or what its sections need) and 320 of height (or the room when
// smaller) nor above the room, and the release reports it once.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    id: root
    property bool horizontal: false
    property bool vertical: false
    property real start_width: 0
    property real start_height: 0
    property real max_width: 0
    property real least_width: 420
    property real max_height: 0
    property real press_x: 0
    property real press_y: 0

    Accessible.ignored: true

    MouseArea {
        objectName: "resize_area"
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton
        cursorShape: root.horizontal && root.vertical ? Qt.SizeFDiagCursor
                     : root.horizontal ? Qt.SizeHorCursor : Qt.SizeVerCursor
        onPressed: function(mouse) {
            root.press_x = mouse.x
            root.press_y = mouse.y
        }
        onPositionChanged: function(mouse) {
            if (!pressed) return
            if (root.horizontal)
                Composer.window_width = Math.max(Math.min(root.max_width, root.least_width),
                                                 Math.min(root.max_width, root.press_x + root.start_width - mouse.x))
            if (root.vertical)
                Composer.window_height = Math.max(Math.min(root.max_height, 320),
                                                  Math.min(root.max_height, root.press_y + root.start_height - mouse.y))
        }
        onReleased: Composer.window_size_changed(Composer.window_width, Composer.window_height)
    }
}
