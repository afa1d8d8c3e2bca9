// The connection state of an address as a 10 px dot: amber when the server
// refused the connection, grey when it was unreachable, green otherwise.
// Its words are not drawn; they are what assistive technology reads.
import Kelvaran.Globals
import QtQuick

Rectangle {
    id: dot
    // 1 the server refused the connection, 2 it was unreachable, any other
    // value connected.
    property int connection_status: 0
    readonly property int status_kind: Math.abs(connection_status - 1) < 1e-6 ? 1
                                     : Math.abs(connection_status - 2) < 1e-6 ? 2 : 0
    readonly property string status_text: status_kind === 1 ? SharedTexts.connection_refused_label(Language.language)
                                        : status_kind === 2 ? SettingsStrings.account_status_unreachable(Language.language)
                                        : SettingsStrings.account_status_connected(Language.language)

    objectName: "address_status_dot"
    width: 10
    height: 10
    radius: 5
    color: status_kind === 1 ? Palette.colors.warning
         : status_kind === 2 ? Palette.colors.status_idle : Palette.colors.status_ok
    Accessible.role: Accessible.StaticText
    Accessible.name: status_text
}
