// A part of the mailing-lists page that exists only while `shown` holds:
// made when it becomes true, dropped when it becomes false, taking no room
// and nothing of it reaching assistive technology meanwhile.
import QtQuick
import QtQuick.Layouts

Loader {
    property bool shown: false
    active: shown
    visible: active
    Layout.fillWidth: true
    Layout.preferredHeight: item ? item.implicitHeight : 0
}
