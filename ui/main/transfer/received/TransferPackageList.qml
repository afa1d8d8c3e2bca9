// The cards of the secure-transfer packages a message carries, one under
// the other, each as wide as the message allows but at most 448 px.
import Kelvaran.Globals
import QtQuick

Column {
    id: root
    objectName: "transfer_package_list"
    property var entry
    spacing: 10

    Repeater {
        model: root.entry && root.entry.transfer_packages ? root.entry.transfer_packages : []
        delegate: TransferPackageCard {
            width: Math.min(root.width, 448)
            package_row: modelData
            package_index: index
            entry_index: root.entry.index
        }
    }
}
