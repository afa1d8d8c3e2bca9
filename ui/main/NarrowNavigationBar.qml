// The bar of the one-pane layout: one way back, from the reader to the list
// and from the list to the folders, beside the title of the shown pane.
import QtQuick
import Kelvaran.Globals as K
import Kelvaran.Widgets

Rectangle {
    id: bar
    objectName: "narrow_navigation_bar"
    property int view_mode: K.ViewMode.List
    property string list_title: ""
    signal back_pressed()
    height: 52
    color: K.Palette.colors.window_background

    function tr(fr, en, de) {
        const n = K.Language.language
        if (Math.abs(n - 1) < 1e-6) return en
        if (Math.abs(n - 2) < 1e-6) return de
        return fr
    }

    readonly property string back_label: view_mode === K.ViewMode.Reader
        ? tr("Retour à la liste", "Back to list", "Zurück zur Liste")
        : tr("Dossiers", "Folders", "Ordner")

    Rectangle {
        y: 51
        width: bar.width
        height: 1
        color: K.Palette.colors.border_subtle
    }

    Row {
        x: 4
        width: bar.width - 8
        height: 52
        spacing: 12

        Item {
            objectName: "narrow_back_button"
            width: 48
            height: 52
            Accessible.role: Accessible.Button
            Accessible.name: bar.back_label
            Accessible.onPressAction: bar.back_pressed()
            Icon {
                objectName: "narrow_back_icon"
                x: 13
                y: 15
                size: 22
                source: bar.view_mode === K.ViewMode.Reader ? "arrow_left" : "menu"
                tint: K.Palette.colors.text_primary
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: bar.back_pressed()
            }
        }

        Text {
            objectName: "narrow_title"
            width: Math.max(0, parent.width - 48 - 12)
            height: 52
            text: bar.view_mode === K.ViewMode.List ? bar.list_title : ""
            textFormat: Text.PlainText
            font.pixelSize: 17
            font.weight: 700
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            maximumLineCount: 1
            color: K.Palette.colors.text_primary
        }
    }
}
