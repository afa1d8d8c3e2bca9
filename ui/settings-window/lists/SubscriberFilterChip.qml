// One chip of the subscribers' status filter: a toggle button read with
// its label and whether it is the chosen filter.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts

Item {
    id: chip
    property string text: ""
    property bool checked: false
    signal clicked()
    implicitWidth: label.implicitWidth + 26
    implicitHeight: 28
    Layout.preferredWidth: implicitWidth
    Layout.preferredHeight: 28
    // A toggle button: read as a button with its label, and whether it
    // is the chosen filter.
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.checkable: true
    Accessible.checked: checked
    Accessible.onPressAction: chip.clicked()
    Accessible.onToggleAction: chip.clicked()
    Rectangle {
        anchors.fill: parent
        radius: 14
        color: chip.checked ? Palette.colors.selected_background
               : touch.containsMouse ? Palette.colors.hover_background : "transparent"
        border.width: 1
        border.color: chip.checked ? Palette.colors.accent_fixed : Palette.colors.border_strong
    }
    Text {
        id: label
        anchors.centerIn: parent
        text: chip.text
        textFormat: Text.PlainText
        font: Fonts.font("Nunito", 12.5, 400)
        color: chip.checked ? Palette.colors.link : Palette.colors.text_secondary
        Accessible.ignored: true
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: chip.clicked()
    }
}
