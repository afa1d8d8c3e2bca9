// The rose cross beside the service row while the maker's service did not
// answer; placed as its reachable twin.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    objectName: "service_unreachable_icon"
    implicitWidth: 16
    implicitHeight: 16
    Icon {
        objectName: "service_status_image"
        y: Math.max(0, (parent.height - 16) / 2)
        source: "circle_x"
        size: 16
        tint: Palette.colors.status_down
    }
}
