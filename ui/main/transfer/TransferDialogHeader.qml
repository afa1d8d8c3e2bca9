// The top bar of the secure-transfer dialogs (sending a file and the view
// of a received one): a tile with a locked file, the title above its
// subtitle, the close button and a separator.
import QtQuick
import QtQuick.Layouts
import Kelvaran.Globals as K
import Kelvaran.Widgets

Item {
    id: root
    property string title: ""
    property string subtitle: ""
    signal close()

    implicitHeight: 81
    height: 81

    Rectangle {
        x: 20
        y: 20
        width: 40
        height: 40
        radius: 12
        color: K.Palette.colors.badge_background_3
        Icon {
            x: 10
            y: 10
            size: 20
            source: "file_lock"
            tint: K.Palette.colors.badge_accent_3
        }
    }
    ColumnLayout {
        x: 72
        y: 20
        width: Math.max(0, root.width - 136)
        height: 45
        spacing: 2
        Text {
            objectName: "transfer_dialog_title"
            Layout.fillWidth: true
            text: root.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: K.Fonts.font("Nunito", 18, 800)
            color: K.Palette.colors.text_primary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            Layout.fillWidth: true
            text: root.subtitle
            textFormat: Text.PlainText
            // The received-file view shows a file name here: its end (the
            // extension) stays readable.
            elide: Text.ElideMiddle
            font: K.Fonts.font("Nunito", 13, 400)
            color: K.Palette.colors.text_secondary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Item { Layout.fillHeight: true }
    }
    Rectangle {
        objectName: "transfer_dialog_close"
        x: root.width - 52
        y: 20
        width: 36
        height: 36
        radius: 8
        color: touch.containsMouse ? K.Palette.colors.hover_background : "transparent"
        Accessible.role: Accessible.Button
        Accessible.name: K.SharedTexts.panel_close_label(K.Language.language)
        Accessible.onPressAction: root.close()
        Icon {
            x: 9
            y: 9
            size: 18
            source: "close"
            tint: touch.containsMouse ? K.Palette.colors.text_primary : K.Palette.colors.text_muted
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
        color: K.Palette.colors.border_subtle
    }
}
