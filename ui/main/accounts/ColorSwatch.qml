// One of the six colours an address can take; the address's colour wears a
// ring. A click asks for that colour.
import Kelvaran.Globals
import QtQuick

Rectangle {
    id: ring
    // Its place in the row, 0 to 5; any other value stands for the last colour.
    required property int index
    property color current: "transparent"
    property string account_id: ""
    readonly property color swatch: index === 0 ? Palette.colors.address_swatch_0
        : index === 1 ? Palette.colors.address_swatch_1
        : index === 2 ? Palette.colors.address_swatch_2
        : index === 3 ? Palette.colors.address_swatch_3
        : index === 4 ? Palette.colors.address_swatch_4
        : Palette.colors.address_swatch_5
    // "#rrggbb", lower case.
    readonly property string colour_text: swatch.toString().toLowerCase()
    readonly property bool selected: Qt.colorEqual(current, swatch)
    width: 30
    height: 30
    radius: 15
    color: "transparent"
    border.width: selected ? 2 : 0
    border.color: Palette.colors.text_primary
    Accessible.role: Accessible.Button
    Accessible.name: AccountsTexts.fill(AddressEditorTexts.swatch_label(Language.language), colour_text)
    Accessible.onPressAction: Accounts.change_address_color(ring.account_id, ring.colour_text)
    Rectangle {
        x: 5
        y: 5
        width: 20
        height: 20
        radius: 10
        color: ring.swatch
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: Accounts.change_address_color(ring.account_id, ring.colour_text)
    }
}
