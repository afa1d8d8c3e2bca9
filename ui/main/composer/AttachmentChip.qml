// One attached file: its kind icon, name (cut at 240 px), size and a remove
// cross; an attachment in error gets the alert icon and a rose frame.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    id: root
    property string file_name: ""
    property int kind: DraftFileKind.Other
    property string size_text: ""
    property string remove_label: ""
    property bool has_error: false
    signal remove_clicked()

    readonly property real name_width: Math.min(name_metrics.advanceWidth, 240)
    readonly property real chip_width: name_width + 30 + (size_text !== "" ? size_label.implicitWidth + 8 : 0) + 8 + 18 + 6
    readonly property string kind_icon: has_error ? "alert_circle"
        : (kind === DraftFileKind.Document || kind === DraftFileKind.Text) ? "file_text"
        : kind === DraftFileKind.Image ? "image" : kind === DraftFileKind.Archive ? "archive"
        : kind === DraftFileKind.Video ? "video" : kind === DraftFileKind.Message ? "mail" : "paperclip"

    width: chip_width
    height: 30
    Accessible.role: Accessible.StaticText
    Accessible.name: file_name

    TextMetrics {
        id: name_metrics
        font: name_label.font
        text: root.file_name
    }
    Rectangle {
        anchors.fill: parent
        radius: 4
        border.width: 1
        border.color: root.has_error ? Palette.colors.chip_error_border : Palette.colors.border_subtle
        color: Palette.colors.subtle_background
    }
    Icon {
        objectName: "kind_icon"
        x: 10
        y: 9
        size: 12
        source: root.kind_icon
        tint: root.has_error ? Palette.colors.attachment_error_icon : Palette.colors.text_secondary
        Accessible.ignored: true
    }
    Text {
        id: name_label
        textFormat: Text.PlainText
        x: 30
        width: root.name_width
        height: 30
        text: root.file_name
        elide: Text.ElideRight
        maximumLineCount: 1
        verticalAlignment: Text.AlignVCenter
        font.pointSize: 12 * 0.75
        color: Palette.colors.text_primary
        Accessible.role: Accessible.StaticText
        Accessible.name: root.file_name
    }
    Text {
        id: size_label
        textFormat: Text.PlainText
        visible: root.size_text !== ""
        x: 30 + root.name_width + 8
        height: 30
        text: root.size_text
        verticalAlignment: Text.AlignVCenter
        font.pointSize: 12 * 0.75
        color: Palette.colors.text_muted
        Accessible.role: Accessible.StaticText
        Accessible.name: root.size_text
        Accessible.ignored: !visible
    }
    // The remove square: a button named by the label its user gives, holding
    // the pressable area that takes the action and is named by the shared
    // remove word and the file.
    Rectangle {
        objectName: "attachment_remove_button"
        x: root.width - 24
        y: 6
        width: 18
        height: 18
        radius: 4
        color: remove_touch.containsMouse ? Palette.colors.hover_background : "transparent"
        Accessible.role: Accessible.Button
        Accessible.name: root.remove_label
        Icon {
            x: 3.5
            y: 3.5
            size: 11
            source: "close"
            tint: Palette.colors.text_muted
            Accessible.ignored: true
        }
        MouseArea {
            id: remove_touch
            objectName: "attachment_remove"
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: root.remove_clicked()
            Accessible.role: Accessible.Button
            Accessible.name: SharedTexts.attachment_remove_label(Language.language) + " " + root.file_name
            Accessible.onPressAction: root.remove_clicked()
        }
    }
}
