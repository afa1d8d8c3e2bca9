// The top bar of the received-file view: the locked-file tile, the title
// over the package's name, a close button and a separator along the
// bottom edge, 81 px high.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    id: root
    property string title: ""
    property string subtitle: ""
    signal close()

    height: 81

    Rectangle {
        x: 20
        y: 20
        width: 40
        height: 40
        radius: 12
        color: Palette.colors.remote_blue_background
        Icon {
            x: 10
            y: 10
            name: "file_lock"
            size: 20
            tint: Palette.colors.remote_blue_icon
            Accessible.ignored: true
        }
    }
    Column {
        x: 72
        y: 20
        width: Math.max(0, root.width - 136)
        spacing: 2
        Text {
            objectName: "received_title"
            width: parent.width
            text: root.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 18
            font.weight: Font.ExtraBold
            color: Palette.colors.text_primary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            objectName: "received_subtitle"
            width: parent.width
            text: root.subtitle
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            font.pixelSize: 13
            color: Palette.colors.text_secondary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    Rectangle {
        id: close_button
        objectName: "received_close_button"
        x: root.width - 52
        y: 20
        width: 36
        height: 36
        radius: 8
        color: touch.containsMouse ? Palette.colors.hover_background : "transparent"
        Accessible.role: Accessible.Button
        Accessible.name: SharedTexts.dialog_close_label(Language.language)
        Accessible.onPressAction: root.close()
        Icon {
            x: 9
            y: 9
            name: "close"
            size: 18
            tint: touch.containsMouse ? Palette.colors.text_primary : Palette.colors.text_muted
            Accessible.ignored: true
        }
        MouseArea {
            id: touch
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: root.close()
        }
    }
    Rectangle {
        y: 80
        width: root.width
        height: 1
        color: Palette.colors.border_subtle
    }
}
