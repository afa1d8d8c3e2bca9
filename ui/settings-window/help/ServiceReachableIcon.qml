// The green check beside the service row while the maker's service
// answered. It fills the row's content height and keeps its 16-px icon
// centred in it, never above its top.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    objectName: "service_reachable_icon"
    implicitWidth: 16
    implicitHeight: 16
    Icon {
        objectName: "service_status_image"
        y: Math.max(0, (parent.height - 16) / 2)
        source: "circle_check"
        size: 16
        tint: Palette.colors.status_ok
    }
}
