// One address of the address list: the settings' account card under the
// names the address list gives its inputs (the address as the title, the
// way of signing in as the description).
import QtQuick
import Kelvaran.Widgets

MailAccountCard {
    id: root
    property alias title: root.name
    property alias description: root.kind_name
    property alias needs_reconnect: root.needs_reconnecting
    property alias connection_status: root.status
}
