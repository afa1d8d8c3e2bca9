// A flat text button with an optional leading icon, tinted under the
// pointer: the notice toast's Undo. It asks for the label's width plus 12 px
// on each side and the label's line height; the holder makes it at least
// 32 px high.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts

Item {
    id: root
    property string label: ""
    property string icon: ""
    // The other name of the label.
    property alias text: root.label
    readonly property bool hovered: touch.containsMouse
    signal clicked()

    implicitWidth: 12 + caption.implicitWidth + 12 + (icon !== "" ? 16 + 6 : 0)
    implicitHeight: caption.implicitHeight
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: if (root.enabled) root.clicked()

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: touch.containsMouse && root.enabled ? Palette.colors.hover_background : "transparent"
    }
    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 6
        Loader {
            active: root.icon !== ""
            visible: active
            Layout.alignment: Qt.AlignVCenter
            sourceComponent: SettingsIcon {
                name: root.icon
                size: 16
                tint: Palette.colors.text_primary
            }
        }
        Text {
            id: caption
            Layout.alignment: Qt.AlignVCenter
            text: root.label
            textFormat: Text.PlainText
            font.pixelSize: 13
            font.weight: 600
            color: Palette.colors.text_primary
            Accessible.ignored: true
        }
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        enabled: root.enabled
        hoverEnabled: root.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
}
