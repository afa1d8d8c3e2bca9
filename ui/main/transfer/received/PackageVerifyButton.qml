// The package card's Verify button: the neutral rounded text button, 36 px
// high with 14 px on each side of its label. While the card is busy it is
// dimmed and deaf; a click asks the card to verify its package.
import QtQuick

PillButton {
    objectName: "package_verify_button"
    property string verify_label: ""
    signal verify()
    label: verify_label
    primary: false
    onClicked: verify()
}
