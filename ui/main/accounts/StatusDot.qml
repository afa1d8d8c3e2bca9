// The connection dot of an address row: amber when the server refused the
// connection (1), grey when it could not be reached (2), green otherwise.
// Its label is read only by assistive technology.
import Kelvaran.Globals
import QtQuick

Item {
    property int status: 0
    property string label: ""
    width: 10
    height: 58
    Rectangle {
        objectName: "status_dot"
        y: 24
        width: 10
        height: 10
        radius: 5
        color: AccountsTexts.same(parent.status, 1) ? Palette.colors.warning
            : AccountsTexts.same(parent.status, 2) ? Palette.colors.status_idle : Palette.colors.status_ok
        Accessible.role: Accessible.StaticText
        Accessible.name: parent.label
    }
}
